#include "platform/sdl/window_module.hpp"

#include "platform/sdl/video_ahead.hpp"

extern "C" {
// Found by name (kWindowModuleEntry) when the program opens the module.
extern const platform::WindowModule vpnui_window_module;
const platform::WindowModule vpnui_window_module{&platform::create_display, &platform::reserve_video_ahead,
                                                  &platform::set_up_video_ahead};
}
