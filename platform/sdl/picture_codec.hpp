// Picture files to and from SDL surfaces, through libpng and libjpeg themselves: a PNG of any form
// (palette, grey, 16-bit, transparency, interlacing) or a JPEG decoded from its bytes, and a surface
// written as a PNG. Nothing else is read, so no general image library is loaded for it. Internal to the
// SDL backend, its tests and benchmarks.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

struct CodecSurfaceFree {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using CodecSurface = std::unique_ptr<SDL_Surface, CodecSurfaceFree>;

/// A decoded picture, or why there is none.
struct DecodedPicture {
  /// Bytes R, G, B (SDL_PIXELFORMAT_RGB24) for a picture without alpha, R, G, B, A (SDL_PIXELFORMAT_RGBA32)
  /// for one with it; null when the bytes could not be decoded.
  CodecSurface surface;
  /// Without a surface, the decoder's own account of the fault, in one line.
  std::string fault;
};

/// Decodes a PNG or JPEG file's bytes to 8 bits a channel: 16-bit samples are scaled down, a palette or
/// grey levels are expanded to R, G, B, and a transparent colour or palette entry becomes alpha.
DecodedPicture decode_picture(std::string_view bytes);

/// Thrown by write_png, naming the file and libpng's or the system's fault.
class PictureWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Writes `surface` to `file` as an 8-bit PNG: RGBA when the surface has alpha, RGB when it has none.
/// Writes in place; callers that must never leave half a file write beside the target and rename.
void write_png(const SDL_Surface& surface, const std::filesystem::path& file);

}  // namespace platform
