// Draws a turned picture straight into a 32-bit frame surface, sampled bilinearly from the picture's
// pixels, tinted and faded by a colour as blend_copy does, blended over the frame and cut to a clip
// rectangle. Its edges are smoothed by how much of each frame pixel the turned rectangle covers, so a
// turned picture has no jagged border at any scale. A quarter or half turn of a picture drawn at its own
// size on whole pixels moves every pixel whole, with no filtering. Internal to the SDL backend.
#pragma once

#include <SDL.h>

#include "engine/ui/widgets.hpp"
#include "platform/sdl/frame_blend.hpp"

namespace platform {

/// Where a turned draw lands and what it shows: the unturned rectangle in frame pixels (fractions
/// allowed), turned by `degrees` anticlockwise (as seen on screen) about its centre, showing the part
/// `fill` (0..1) of it that `method` leaves, cut in the picture's own frame before it is turned.
struct Turn {
  SDL_FRect rect{};
  float degrees = 0.0F;
  engine::FillMethod method = engine::FillMethod::none;
  float fill = 1.0F;
};

/// The pixels the turned rectangle may touch: its bounding box rounded outwards.
SDL_Rect turned_pixels(const Turn& turn);

/// Draws the whole of `picture` into `turn`'s rectangle of `frame`: each pixel's colour and alpha are
/// multiplied by `mod`, then blended over the frame. Only pixels inside `clip` and the frame change.
/// `frame` must pass can_blend_into.
void rotate_copy(const PicturePixels& picture, SDL_Surface* frame, const Turn& turn, const SDL_Rect& clip,
                 SDL_Color mod);

/// Fills `turn`'s rectangle with `colour` (its alpha included), as rotate_copy draws an opaque white
/// picture modulated by it.
void rotate_fill(SDL_Surface* frame, const Turn& turn, const SDL_Rect& clip, SDL_Color colour);

}  // namespace platform
