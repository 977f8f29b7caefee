// Which SDL renderer a window gets: the accelerated one on a real GPU, the software renderer when the
// accelerated one would run GL on a CPU rasteriser (there it costs several times the CPU and memory of
// SDL's own software renderer). A renderer named by SDL_RENDER_DRIVER is taken as asked.
// Internal to the SDL backend.
#pragma once

#include <SDL.h>

#include <string>
#include <string_view>

namespace platform {

/// True for a GL renderer string naming a rasteriser that runs on the CPU (llvmpipe, softpipe, swrast,
/// in any case).
bool is_software_rasteriser(std::string_view gl_renderer);

struct ChosenRenderer {
  /// The window's accelerated renderer, owned by the caller; null when the window is to be drawn in
  /// software (a software renderer on a frame of the display's own, shown through the window's surface).
  SDL_Renderer* renderer = nullptr;
  /// One line for the log: the renderer taken and why.
  std::string reason;
};

/// Makes the window's renderer as told above (`flags` added to the accelerated one's).
ChosenRenderer choose_renderer(SDL_Window* window, Uint32 flags);

}  // namespace platform
