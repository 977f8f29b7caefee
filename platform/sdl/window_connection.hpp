// The window system's connection as a descriptor the loop can sleep on beside its own, so that a wait
// needs no helper thread to turn those descriptors into SDL events. Internal to the SDL backend.
#pragma once

struct SDL_Window;

namespace platform {

/// The descriptor of `window`'s X11 display connection; -1 on every other video driver.
int window_connection_fd(SDL_Window* window);

}  // namespace platform
