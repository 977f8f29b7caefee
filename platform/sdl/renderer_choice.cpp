#include "platform/sdl/renderer_choice.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform {
namespace {

constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER, without pulling in the GL headers for one name.

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// A desktop Linux machine without any GPU device node can only run GL on the CPU: finding that out
// without a GL context spares loading the GL stack (tens of megabytes) just to drop it again.
bool no_gpu_device() {
#if defined(__linux__) && !defined(__ANDROID__)
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    if (entry.path().filename().string().starts_with("renderD") || entry.path().filename().string().starts_with("card")) {
      return false;
    }
  }
  return !std::filesystem::exists("/dev/nvidia0", ec);
#else
  return false;
#endif
}

// The GL renderer string of `renderer` when it draws through GL (its context is current after it is
// made), else empty.
std::string gl_renderer_of(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::string_view(info.name).find("opengl") == std::string_view::npos) {
    return {};
  }
  using GetString = const unsigned char* (*)(unsigned);
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = get_string != nullptr ? get_string(kGlRenderer) : nullptr;
  return name != nullptr ? std::string(reinterpret_cast<const char*>(name)) : std::string();
}

std::string name_of(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  return SDL_GetRendererInfo(renderer, &info) == 0 ? std::string(info.name) : std::string("unknown");
}

}  // namespace

bool is_software_rasteriser(std::string_view gl_renderer) {
  const std::string name = lower(gl_renderer);
  constexpr std::array<std::string_view, 3> kRasterisers{"llvmpipe", "softpipe", "swrast"};
  return std::any_of(kRasterisers.begin(), kRasterisers.end(),
                     [&name](std::string_view r) { return name.find(r) != std::string::npos; });
}

ChosenRenderer choose_renderer(SDL_Window* window, Uint32 flags) {
  const char* asked = std::getenv("SDL_RENDER_DRIVER");
  if (asked != nullptr && *asked != '\0') {
    if (std::string_view(asked) == "software") {
      return {nullptr, "renderer: software (asked for by SDL_RENDER_DRIVER)"};
    }
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, flags);
    if (renderer != nullptr) {
      return {renderer, "renderer: " + name_of(renderer) + " (asked for by SDL_RENDER_DRIVER)"};
    }
    return {nullptr, std::string("renderer: software (") + asked + " could not be made: " + SDL_GetError() + ")"};
  }
  if (no_gpu_device()) {
    return {nullptr, "renderer: software (no GPU device, GL would run on the CPU)"};
  }
  SDL_Renderer* accelerated = SDL_CreateRenderer(window, -1, flags | SDL_RENDERER_ACCELERATED);
  if (accelerated == nullptr) {
    return {nullptr, "renderer: software (no accelerated renderer)"};
  }
  const std::string gl = gl_renderer_of(accelerated);
  if (is_software_rasteriser(gl)) {
    SDL_DestroyRenderer(accelerated);
    return {nullptr, "renderer: software (GL runs on " + gl + ", a CPU rasteriser)"};
  }
  const std::string on = gl.empty() ? std::string() : " on " + gl;
  return {accelerated, "renderer: " + name_of(accelerated) + on};
}

}  // namespace platform
