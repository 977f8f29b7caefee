// PNG files for tests, written and read with libpng's simplified API: fixtures saved from SDL surfaces,
// and pictures the program wrote read back as RGBA, by a path of their own beside the program's codec.
#pragma once

#include <SDL.h>
#include <png.h>

#include <filesystem>
#include <memory>
#include <string>

namespace test_png {

struct SurfaceFree {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

/// Saves `surface` as an 8-bit PNG, RGBA when it has alpha and RGB when it has none; "" on success, else
/// why it failed.
inline std::string save(const SDL_Surface& surface, const std::filesystem::path& file) {
  const bool alpha = surface.format->Amask != 0;
  const Surface bytes(
      SDL_ConvertSurfaceFormat(const_cast<SDL_Surface*>(&surface), alpha ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24, 0));
  if (!bytes) {
    return SDL_GetError();
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(bytes->w);
  image.height = static_cast<png_uint_32>(bytes->h);
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  if (png_image_write_to_file(&image, file.c_str(), 0, bytes->pixels, bytes->pitch, nullptr) == 0) {
    return image.message;
  }
  return "";
}

/// The PNG file `file` as an RGBA32 surface (opaque files read with alpha 255); null when it cannot be read.
inline Surface load(const std::filesystem::path& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, file.c_str()) == 0) {
    return nullptr;
  }
  image.format = PNG_FORMAT_RGBA;
  Surface surface(SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(image.width), static_cast<int>(image.height), 32,
                                                 SDL_PIXELFORMAT_RGBA32));
  if (!surface) {
    png_image_free(&image);
    return nullptr;
  }
  if (png_image_finish_read(&image, nullptr, surface->pixels, surface->pitch, nullptr) == 0) {
    return nullptr;
  }
  return surface;
}

}  // namespace test_png
