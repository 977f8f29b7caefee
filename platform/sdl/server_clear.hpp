// A new window painted black by the X server itself. The server's first drawing into a window's part of
// its screen maps that memory, about 6 ms for 1080 x 1920 on Xvfb; a fill the server does on its own takes
// that cost while the program clears and draws its first frame, rather than at the first present. Does
// nothing for a window of another video driver. Internal to the SDL backend.
#pragma once

#include <SDL.h>

namespace platform {

/// Sends the fill and returns without waiting for the server; the window keeps no background of its own
/// afterwards, so that later exposes and resizes look as they did.
void clear_on_server(SDL_Window* window);

}  // namespace platform
