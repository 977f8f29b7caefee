#include "platform/sdl/window_connection.hpp"

// Kept apart: SDL_syswm.h brings Xlib's headers and their macros.
#include <SDL.h>
#include <SDL_syswm.h>

namespace platform {

int window_connection_fd(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display != nullptr) {
    return ConnectionNumber(info.info.x11.display);
  }
#else
  (void)window;
#endif
  return -1;
}

}  // namespace platform
