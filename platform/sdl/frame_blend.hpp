// Copies a picture's pixels straight into a 32-bit frame surface: filtered linearly when the sizes
// differ, tinted and faded by a colour, blended over the frame (copied row by row when opaque) and cut
// to a clip rectangle; and fills rectangles with a colour. On the software path every picture, text and
// colour is drawn this way rather than through SDL's renderer, whose queue of commands costs a flush
// per switch, and whose scaled, faded copies stretch into a full-size temporary surface on every call
// and then blend pixel by pixel through a generic loop. Internal to the SDL backend.
#pragma once

#include <SDL.h>

#include <span>
#include <vector>

#include "platform/sdl/picture_runs.hpp"

namespace platform {

/// A run of pixels [begin, end) of one row (empty when begin >= end).
struct RowSpan {
  int begin = 0;
  int end = 0;
};

/// A picture's pixels as 32-bit ARGB words (the alpha byte ignored when `opaque`), or an opaque picture's
/// rows as runs of one colour.
struct PicturePixels {
  /// Null for a picture kept as `runs`.
  const Uint32* pixels = nullptr;
  /// Bytes from one row to the next.
  int pitch = 0;
  int width = 0;
  int height = 0;
  bool opaque = false;
  /// Where each row is not wholly transparent (shown_spans), one span a row, so that a draw touches
  /// nothing else; null: every row whole.
  const RowSpan* shown = nullptr;
  /// The longest wholly opaque run of each row (opaque_spans), copied rather than blended by a draw that
  /// neither tints nor fades; null: none known.
  const RowSpan* opaque_runs = nullptr;
  /// The rows as runs, for an opaque picture kept so (`pixels` null); null for pixels.
  const PictureRuns* runs = nullptr;
  /// Whether there is anything to read rows from.
  bool readable() const { return pixels != nullptr || runs != nullptr; }
};

/// The longest wholly opaque run of each row of `picture`.
std::vector<RowSpan> opaque_spans(const PicturePixels& picture);

/// From the first to the last pixel that is not wholly transparent, for each row of `picture`.
std::vector<RowSpan> shown_spans(const PicturePixels& picture);

/// Frame pixels that a later draw covers with opaque pixels, so that what is drawn before it need not
/// touch them: the rows of `spans` placed at `at` (one span per row of `at`).
struct Cover {
  SDL_Rect at{};
  std::vector<RowSpan> spans;
};

/// The pixels of a clip rectangle that draws may change, row by row: the spans of row y are
/// spans[starts[y - top]] up to spans[starts[y - top + 1]], sorted and apart; rows outside hold none. A
/// damaged shape that is not a rectangle (a ring round a still button) is painted through one.
struct ClipMask {
  int top = 0;
  std::vector<int> starts;
  std::vector<RowSpan> spans;

  /// Remakes the mask from pixel rectangles, which may overlap.
  void assign(std::span<const SDL_Rect> rects);
  std::span<const RowSpan> row(int y) const {
    const int at = y - top;
    if (at < 0 || at + 1 >= static_cast<int>(starts.size())) {
      return {};
    }
    return std::span<const RowSpan>(spans).subspan(static_cast<std::size_t>(starts[static_cast<std::size_t>(at)]),
                                                    static_cast<std::size_t>(starts[static_cast<std::size_t>(at) + 1] -
                                                                             starts[static_cast<std::size_t>(at)]));
  }
};

/// An opaque picture at its own size whose top-left pixel is at `at`, drawn in the same pass as a picture
/// over it (a background under a glow), so that each frame pixel is written once rather than copied and then
/// blended over; it must cover every pixel that draw may change.
struct Underlay {
  PicturePixels picture;
  SDL_Point at{};
};

/// The row loops blend eight pixels at a time where the processor can (AVX2, found at run time), else four;
/// `set_wide_rows(false)` keeps them at four, so that tests can compare the two. Returns whether they now
/// run eight at a time.
bool set_wide_rows(bool wanted);

/// Whether `frame` holds the 32-bit RGB words with an unused top byte that blend_copy writes.
bool can_blend_into(const SDL_Surface* frame);

/// Draws the part `from` of `picture` into the rectangle `to` of `frame` as SDL_RenderCopy does with a
/// blended, linearly scaled texture whose colour and alpha modulation are `mod`: each pixel's colour
/// and alpha are multiplied by `mod`, then blended over the frame. Only pixels inside `clip` and the
/// frame change. `from` must lie inside the picture; `frame` must pass can_blend_into.
/// An opaque picture drawn without modulation is copied (filtered when scaled) exactly as SDL copies it
/// with no blending. Pixels under `covers` are left alone, and with a `mask` so are those outside it. With
/// `under`, every pixel of `to` the draw may change is first that picture's, as if it had been drawn before.
void blend_copy(const PicturePixels& picture, const SDL_Rect& from, SDL_Surface* frame, const SDL_Rect& to,
                const SDL_Rect& clip, SDL_Color mod, std::span<const Cover> covers = {},
                const ClipMask* mask = nullptr, const Underlay* under = nullptr);

/// A text block's coverage, one byte a pixel: how much of each pixel the glyphs cover, 0 to 255.
struct CoveragePixels {
  const Uint8* pixels = nullptr;
  /// Bytes from one row to the next.
  int pitch = 0;
  int width = 0;
  int height = 0;
};

/// Draws `coverage` at its own size with its top-left corner at `at`, in `colour`, blended over `frame`:
/// each pixel's colour channels come out as blend_copy gives them for a white picture whose alpha is the
/// coverage, modulated by `colour` (the unused top byte of a frame pixel may differ). Only pixels inside
/// `clip`, the frame and a `mask` that no cover hides change. `frame` must pass can_blend_into.
void blend_coverage(const CoveragePixels& coverage, SDL_Surface* frame, SDL_Point at, const SDL_Rect& clip,
                    SDL_Color colour, std::span<const Cover> covers = {}, const ClipMask* mask = nullptr);

/// Fills the part of `to` inside `clip` and the frame with `colour`, blended over the frame as SDL blends a
/// filled rectangle when the colour is not opaque; with a `mask`, only inside it. `frame` must pass can_blend_into.
void fill_rect(SDL_Surface* frame, const SDL_Rect& to, const SDL_Rect& clip, SDL_Color colour,
               const ClipMask* mask = nullptr);

}  // namespace platform
