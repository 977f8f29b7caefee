// The window backend's entry as the program opens it: the backend and the libraries it brings (SDL2 and
// SDL2_ttf, libpng and libjpeg, fontconfig, FreeType) live in a shared object of their own, which exports
// this table under kWindowModuleEntry. The program uses nothing else of it, so nothing else need be
// loaded before the program reaches its display.
#pragma once

#include <memory>

#include "platform/sdl/sdl_display.hpp"

namespace platform {

struct WindowModule {
  /// create_display (platform/sdl/sdl_display.hpp).
  std::unique_ptr<Display> (*create_display)(const DisplayOptions& options, engine::PictureStore& pictures);
  /// reserve_video_ahead and set_up_video_ahead (platform/sdl/video_ahead.hpp): a window's video set-up
  /// begun on the thread that opened the module, while the program goes on elsewhere.
  void (*reserve_video_ahead)();
  void (*set_up_video_ahead)();
};

/// The name of the module's WindowModule.
inline constexpr const char* kWindowModuleEntry = "vpnui_window_module";

}  // namespace platform
