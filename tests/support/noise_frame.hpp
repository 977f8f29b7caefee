// A 32-bit frame surface filled with a fixed pseudo-random pattern, for tests of drawing straight into a
// frame: a draw that touches a pixel it must not shows against the noise.
#pragma once

#include <SDL.h>

#include <memory>

namespace test_support {

struct SurfaceFree {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

/// A `size` x `size` RGB888 surface of noise.
inline Surface frame_with_noise(int size) {
  Surface f(SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_RGB888));
  auto* px = static_cast<Uint32*>(f->pixels);
  for (int i = 0; i < size * size; ++i) {
    px[i] = (static_cast<Uint32>(i) * 2654435761U) & 0xFFFFFFU;
  }
  return f;
}

}  // namespace test_support
