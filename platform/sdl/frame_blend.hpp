// Copies a picture's pixels straight into a 32-bit frame surface: filtered linearly when the sizes
// differ, tinted and faded by a colour, blended over the frame and cut to a clip rectangle. On the
// software renderer this replaces SDL's general path for scaled, faded copies, which stretches into a
// full-size temporary surface on every call and then blends it pixel by pixel through a generic loop.
// Internal to the SDL backend.
#pragma once

#include <SDL.h>

namespace platform {

/// A picture's pixels as 32-bit ARGB words (the alpha byte ignored when `opaque`).
struct PicturePixels {
  const Uint32* pixels = nullptr;
  /// Bytes from one row to the next.
  int pitch = 0;
  int width = 0;
  int height = 0;
  bool opaque = false;
};

/// Whether `frame` holds the 32-bit RGB words with an unused top byte that blend_copy writes.
bool can_blend_into(const SDL_Surface* frame);

/// Draws the part `from` of `picture` into the rectangle `to` of `frame` as SDL_RenderCopy does with a
/// blended, linearly scaled texture whose colour and alpha modulation are `mod`: each pixel's colour
/// and alpha are multiplied by `mod`, then blended over the frame. Only pixels inside `clip` and the
/// frame change. `from` must lie inside the picture; `frame` must pass can_blend_into.
void blend_copy(const PicturePixels& picture, const SDL_Rect& from, SDL_Surface* frame, const SDL_Rect& to,
                const SDL_Rect& clip, SDL_Color mod);

}  // namespace platform
