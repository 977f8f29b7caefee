/*
 * Paints an X11 window black through Xlib calls on the display connection that SDL already holds.
 */
#include "platform/sdl/server_clear.hpp"

// Kept apart: SDL_syswm.h brings Xlib's headers and their macros.
#include <SDL_syswm.h>

namespace platform {

void clear_on_server(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
      info.info.x11.display == nullptr) {
    return;
  }
  Display* const display = info.info.x11.display;
  const Window x_window = info.info.x11.window;
  XSetWindowBackground(display, x_window, BlackPixel(display, DefaultScreen(display)));
  XClearWindow(display, x_window);
  // With the black background left in place, the server would go on filling newly exposed areas
  // with it.
  XSetWindowBackgroundPixmap(display, x_window, None);
  XFlush(display);
#else
  (void)window;
#endif
}

}  // namespace platform
