/*
 * Paints pictures, text and flat colours into a software frame surface when there is one, or else
 * through an SDL renderer. On a frame, draws made inside a region are queued with their own copies
 * of the strings and painted in order by end_region, so that each can be given the opaque spans of
 * the pictures drawn after it. Outside a region, or without a frame, a draw is painted at once.
 * Both ways share the scale, the clip and a pending black clear, which waits for the first paint
 * and is dropped if that paint is opaque over the whole clip.
 */
#include "platform/sdl/sdl_canvas.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/ui/fill.hpp"
#include "engine/ui/region.hpp"
#include "platform/sdl/frame_rotate.hpp"

namespace platform {
namespace {

// What a picture that does not exist looks like: a quiet grey box in its place.
constexpr SDL_Color kPlaceholder{190, 190, 190, 255};

Uint8 byte(float channel) { return engine::Color::to_byte(channel); }

SDL_Color tint_of(const engine::Color& c) { return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)}; }

// Alpha counts too: this is the one tint that leaves a picture's pixels as they are.
bool is_white(SDL_Color c) { return c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255; }

// The part `part` (unit coordinates) of a pixel rectangle, with each edge rounded on its own so that
// parts that share an edge meet without a gap or an overlap.
SDL_Rect part_of(const SDL_FRect& whole, const engine::ScreenRect& part) {
  // Halves of a 101 pixel width meet at 50.5, which rounds to 51 for both, so they become 51 and
  // 50 pixels wide. Rounding a width by itself would give 51 twice and an overlap.
  const auto edge = [](float at) { return static_cast<int>(std::lround(at)); };
  const int left = edge(whole.x + part.x * whole.w);
  const int top = edge(whole.y + part.y * whole.h);
  return {left, top, edge(whole.x + part.right() * whole.w) - left, edge(whole.y + part.bottom() * whole.h) - top};
}

// Cuts the source by the same rounding as the destination, so neighbouring parts share no source
// column. A thin part of a small picture can round to nothing, which draw_part checks for.
SDL_Rect source_part(int width, int height, const engine::ScreenRect& part) {
  return part_of({0.0F, 0.0F, static_cast<float>(width), static_cast<float>(height)}, part);
}

// Edges of shapes lie on whole pixels, which design units scaled back meet only to rounding.
constexpr float kPixelSnap = 1e-3F;

constexpr engine::ScreenRect kWhole{0.0F, 0.0F, 1.0F, 1.0F};

// Rounded towards minus infinity.
int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Draws outside a region are cut only by the frame's edges.
constexpr SDL_Rect kNoClip{INT_MIN / 4, INT_MIN / 4, INT_MAX / 2, INT_MAX / 2};

}  // namespace

// A frame of a kind the blend functions cannot write to is treated as no frame, so each later test
// of frame_ also answers whether software drawing is possible.
SdlCanvas::SdlCanvas(SDL_Renderer* renderer, SdlPictures& pictures, SdlText& text, SDL_Surface* frame)
    : renderer_(renderer),
      pictures_(pictures),
      text_(text),
      frame_(frame != nullptr && can_blend_into(frame) ? frame : nullptr),
      clip_(kNoClip) {}

// Edges stay fractional here; part_of rounds them once, after the part is cut, so errors do not
// add up.
SDL_FRect SdlCanvas::to_pixels(const engine::ScreenRect& r) const {
  return {r.x * scale_, r.y * scale_, r.w * scale_, r.h * scale_};
}

// Rounds outward so that every pixel the region touches is repainted: at scale 1.5, units 1 to 4
// are pixels 1.5 to 6 and become columns 1 to 6.
void SdlCanvas::begin_region(const engine::ScreenRect& region) {
  const int left = static_cast<int>(std::floor(region.x * scale_));
  const int top = static_cast<int>(std::floor(region.y * scale_));
  const int right = static_cast<int>(std::ceil(region.right() * scale_));
  const int bottom = static_cast<int>(std::ceil(region.bottom() * scale_));
  clip_ = {left, top, right - left, bottom - top};
  painted_.push_back(clip_);
  // On a frame the clip is handed to each blend instead, so the renderer has no state to set.
  if (frame_ == nullptr) {
    SDL_RenderSetClipRect(renderer_, &clip_);
  }
  clear_pending_ = true;
  in_region_ = true;
}

// The snap keeps rounding noise from adding a pixel: a right edge at 10.0004 would go up to 11,
// but less 0.001 it stays 10, and a left edge at 9.9996 becomes 10 rather than 9. A sliver can
// come out empty or negative, so callers test the size.
SDL_Rect SdlCanvas::outward(const engine::ScreenRect& r) const {
  const int left = static_cast<int>(std::floor(r.x * scale_ + kPixelSnap));
  const int top = static_cast<int>(std::floor(r.y * scale_ + kPixelSnap));
  const int right = static_cast<int>(std::ceil(r.right() * scale_ - kPixelSnap));
  const int bottom = static_cast<int>(std::ceil(r.bottom() * scale_ - kPixelSnap));
  return {left, top, right - left, bottom - top};
}

// Undoes the scaling of whole pixels; outward recovers the same pixels from the result thanks to
// its snap. The scale must not be zero.
engine::ScreenRect SdlCanvas::to_units(const SDL_Rect& r) const {
  return {static_cast<float>(r.x) / scale_, static_cast<float>(r.y) / scale_, static_cast<float>(r.w) / scale_,
          static_cast<float>(r.h) / scale_};
}

int SdlCanvas::band_height() const {
  // Finer bands follow a round shape more closely but make more rectangles to paint and to present.
  constexpr float kBandUnits = 32.0F;
  constexpr int kSmallest = 8;
  // At scale 0.5 a band is 16 rows; at 0.1 it would be 3 and is held at 8.
  return std::max(kSmallest, static_cast<int>(std::lround(kBandUnits * scale_)));
}

void SdlCanvas::begin_shape(const engine::Region& shape) {
  // The renderer clips to one rectangle, so without a frame the shape is widened to its bounds.
  if (frame_ == nullptr) {
    begin_region(shape.bounds());
    return;
  }
  shape_rects_.clear();
  for (const engine::ScreenRect& r : shape.rects()) {
    const SDL_Rect pixels = outward(r);
    if (pixels.w > 0 && pixels.h > 0) {
      shape_rects_.push_back(pixels);
    }
  }
  mask_.assign(shape_rects_);
  // The clip is just the bounding box of the shape; the finer outline is kept in mask_ for blends
  // and in shape_rects_ for turned draws.
  clip_ = outward(shape.bounds());
  painted_.insert(painted_.end(), shape_rects_.begin(), shape_rects_.end());
  shaped_ = true;
  clear_pending_ = true;
  in_region_ = true;
}

void SdlCanvas::end_region() {
  if (frame_ != nullptr) {
    // Must come before the resets below: the queued draws still need this region's clip and shape.
    paint_deferred();
  }
  // A region in which nothing was painted still has its clear pending, and is blackened here.
  clear_unless_covered(nullptr);
  if (frame_ == nullptr) {
    SDL_RenderSetClipRect(renderer_, nullptr);
  }
  clip_ = kNoClip;
  shaped_ = false;
  in_region_ = false;
}

// Gives one rectangle for each band of rows, wide enough for all the picture shows there. The
// result errs outward, since a shape too small would cut off visible pixels. An empty result means
// either that no outline can be told or that nothing is shown.
std::vector<engine::ScreenRect> SdlCanvas::picture_shape(const engine::PictureDraw& draw) {
  if (frame_ == nullptr || draw.picture.empty() || draw.angle != 0.0F || draw.part != kWhole) {
    return {};
  }
  const SdlPictures::Picture& picture = pictures_.get(draw.picture, PictureReach::none());
  const SDL_Rect to = part_of(to_pixels(draw.rect), kWhole);
  if (!picture.pixels.readable() || picture.pixels.shown == nullptr || to.w <= 0 || to.h <= 0) {
    return {};
  }
  // One ratio runs from frame to picture and the next from picture to frame, because rows are
  // looked up in the picture while columns are carried back to the frame.
  const double rows_per_row = static_cast<double>(picture.height) / static_cast<double>(to.h);
  const double columns_per_column = static_cast<double>(to.w) / static_cast<double>(picture.width);
  const int band = band_height();
  std::vector<engine::ScreenRect> out;
  for (int y0 = to.y; y0 < to.y + to.h;) {
    // Bands end at multiples of the band height in the frame, not in the picture, so different
    // pictures get the same band edges. With bands of 32, a picture starting at row 40 has a first
    // band of 40 to 64, and one starting at -5 has -5 to 0.
    const int y1 = std::min(to.y + to.h, (floor_div(y0, band) + 1) * band);
    // The picture rows the band's rows sample, and one more each side for the filter of a copy kept
    // at this size.
    const int first = std::clamp(
        static_cast<int>(std::floor((static_cast<double>(y0 - to.y) + 0.5) * rows_per_row - 0.5)) - 1, 0,
        picture.height - 1);
    // For 100 picture rows shown in 50, the band of rows 0 to 7 samples up to 14.5, so rows 0 to
    // 16 are read: the floor 14, its filter partner 15 and one spare.
    const int last = std::clamp(
        static_cast<int>(std::floor((static_cast<double>(y1 - 1 - to.y) + 0.5) * rows_per_row - 0.5)) + 2, 0,
        picture.height - 1);
    // Starting the wrong way round makes a band without shown pixels end with begin past end, so
    // it yields no rectangle.
    int begin = picture.width;
    int end = 0;
    for (int row = first; row <= last; ++row) {
      const RowSpan& span = picture.pixels.shown[row];
      // An empty span must be left out, or its position would widen the band for nothing.
      if (span.begin < span.end) {
        begin = std::min(begin, span.begin);
        end = std::max(end, span.end);
      }
    }
    if (begin < end) {
      // The frame columns whose samples reach those picture columns, and one more each side.
      const int x0 = std::max(
          0, static_cast<int>(std::floor((static_cast<double>(begin) - 0.5) * columns_per_column - 0.5)) - 1);
      // For a picture 100 wide shown at 200, shown columns 10 to 20 give frame columns 17 to 42
      // rather than 20 to 40, which leaves room for the filter to smear the edge.
      const int x1 = std::min(
          to.w, static_cast<int>(std::ceil((static_cast<double>(end) + 0.5) * columns_per_column - 0.5)) + 1);
      if (x0 < x1) {
        out.push_back(to_units({to.x + x0, y0, x1 - x0, y1 - y0}));
      }
    }
    y0 = y1;
  }
  return out;
}

// The counterpart of picture_shape: it takes the columns opaque in every row of a band, so it errs
// inward. Claiming a pixel that is not opaque would let something beneath it go unpainted.
std::vector<engine::ScreenRect> SdlCanvas::picture_cover(const engine::PictureDraw& draw) {
  if (frame_ == nullptr) {
    return {};
  }
  const std::optional<Cover> cover = cover_of(draw);
  if (!cover) {
    return {};
  }
  const SDL_Rect& at = cover->at;
  const int band = band_height();
  std::vector<engine::ScreenRect> out;
  for (int y0 = at.y; y0 < at.y + at.h;) {
    const int y1 = std::min(at.y + at.h, (floor_div(y0, band) + 1) * band);
    int begin = 0;
    int end = at.w;
    // Rows opaque over 5 to 90 and 8 to 85 leave 8 to 85. One row without opaque pixels empties
    // the band and ends the walk early.
    for (int y = y0; y < y1 && begin < end; ++y) {
      const RowSpan& span = cover->spans[static_cast<std::size_t>(y - at.y)];
      begin = std::max(begin, span.begin);
      end = std::min(end, span.end);
    }
    if (begin < end) {
      out.push_back(to_units({at.x + begin, y0, end - begin, y1 - y0}));
    }
    y0 = y1;
  }
  return out;
}

void SdlCanvas::draw_picture(const engine::PictureDraw& draw) {
  if (frame_ == nullptr || !in_region_) {
    paint_picture(draw);
    return;
  }
  engine::PictureDraw kept = draw;
  // The caller's string may be gone by end_region, so the view is dropped and the name copied
  // beside it; paint_deferred joins them again.
  kept.picture = {};
  deferred_.push_back({kept, std::string(draw.picture)});
}

void SdlCanvas::draw_text(const engine::TextDraw& draw) {
  // Text goes into the same queue as pictures, which keeps the order in which they overlap.
  if (frame_ == nullptr || !in_region_) {
    paint_text(draw);
    return;
  }
  engine::TextDraw kept = draw;
  kept.text = {};
  deferred_.push_back({kept, std::string(draw.text)});
}

// Tells which pixels a draw is sure to hide. A colour tint does not matter, but the alpha must
// round to 255.
std::optional<Cover> SdlCanvas::cover_of(const engine::PictureDraw& draw) {
  if (draw.picture.empty() || draw.angle != 0.0F || draw.method != engine::FillMethod::none ||
      draw.part != engine::ScreenRect{0.0F, 0.0F, 1.0F, 1.0F} || byte(draw.tint.a) != 255) {
    return std::nullopt;
  }
  const SDL_Rect at = part_of(to_pixels(draw.rect), draw.part);
  const SdlPictures::Picture& picture = pictures_.get(draw.picture, PictureReach::none());
  // Opaque spans are counted in the picture's own pixels, so they hold on the frame only when it
  // is shown one to one. A column may differ in width because it is stretched sideways alone.
  if (!picture.pixels.readable() || picture.height != at.h || (picture.width != at.w && !picture.column)) {
    return std::nullopt;
  }
  if (picture.column) {
    // Stretched across, a column is opaque over the whole width of its rows.
    return Cover{at, std::vector<RowSpan>(static_cast<std::size_t>(at.h), RowSpan{0, at.w})};
  }
  return Cover{at, pictures_.opaque_spans(draw.picture)};
}

void SdlCanvas::paint_deferred() {
  // The views of the kept draws point into their own strings only now: the list no longer grows.
  for (Deferred& d : deferred_) {
    // A short string keeps its characters inside the string object, so a view taken while the list
    // could still move its elements would dangle.
    if (auto* picture = std::get_if<engine::PictureDraw>(&d.draw)) {
      picture->picture = d.owned;
    } else {
      std::get<engine::TextDraw>(d.draw).text = d.owned;
    }
  }
  covers_.clear();
  cover_draws_.clear();
  // All covers are gathered before anything is painted, because later_covers_ is a view into this
  // list and growing it would invalidate that view.
  for (std::size_t i = 0; i < deferred_.size(); ++i) {
    if (const auto* picture = std::get_if<engine::PictureDraw>(&deferred_[i].draw)) {
      if (std::optional<Cover> cover = cover_of(*picture)) {
        covers_.push_back(std::move(*cover));
        cover_draws_.push_back(i);
      }
    }
  }
  std::size_t next = 0;
  // The cursor moves forward only, so calls must come with indices that do not fall. With covers
  // from draws 0 and 3, asking for 0 leaves one cover and asking for 3 leaves none.
  const auto covers_after = [&](std::size_t i) {
    while (next < cover_draws_.size() && cover_draws_[next] <= i) {
      ++next;
    }
    return std::span<const Cover>(covers_).subspan(next);
  };
  for (std::size_t i = 0; i < deferred_.size(); ++i) {
    later_covers_ = covers_after(i);
    if (const auto* picture = std::get_if<engine::PictureDraw>(&deferred_[i].draw)) {
      const auto* over = i + 1 < deferred_.size() ? std::get_if<engine::PictureDraw>(&deferred_[i + 1].draw) : nullptr;
      // On success both draws are on the frame, so the second is skipped; on refusal nothing was
      // painted and this one takes the usual path.
      if (over != nullptr && paint_under(*picture, *over, covers_after(i + 1))) {
        ++i;
        continue;
      }
      paint_picture(*picture);
    } else {
      paint_text(std::get<engine::TextDraw>(deferred_[i].draw));
    }
  }
  later_covers_ = {};
  deferred_.clear();
}

// Paints an opaque background and a scaled picture over it together, so the background need not be
// written first where the two overlap. Every refusal comes before the first pixel is written,
// which lets the caller fall back freely.
bool SdlCanvas::paint_under(const engine::PictureDraw& back, const engine::PictureDraw& over,
                            std::span<const Cover> over_covers) {
  // Worth it for a picture scaled over a background: a plain copy of its own pixels is blended over anyway.
  if (back.picture.empty() || back.angle != 0.0F || back.method != engine::FillMethod::none || back.part != kWhole ||
      !is_white(tint_of(back.tint)) || over.picture.empty() || over.angle != 0.0F ||
      over.method != engine::FillMethod::none || over.part != kWhole) {
    return false;
  }
  const SDL_Rect under_at = part_of(to_pixels(back.rect), kWhole);
  const SdlPictures::Picture& back_picture = pictures_.get(back.picture, reach_of(under_at));
  if (!back_picture.pixels.readable() || !back_picture.opaque || back_picture.column) {
    return false;
  }
  // Held here: the next ask for a picture may drop what an earlier one answered (a map tile).
  const SdlPictures::Picture under_picture = back_picture;
  const SDL_Rect to = part_of(to_pixels(over.rect), kWhole);
  const SdlPictures::Picture& over_picture = pictures_.get(over.picture, PictureReach::none());
  SDL_Rect hole{};
  SDL_Rect within{};
  // The background must be at its own size, and the visible part of the upper picture must lie
  // wholly on it; where it stuck out, there would be no background pixel to blend with.
  if (under_at.w != under_picture.width || under_at.h != under_picture.height ||
      !over_picture.pixels.readable() || (to.w == over_picture.width && to.h == over_picture.height) ||
      SDL_IntersectRect(&to, &clip_, &hole) != SDL_TRUE || SDL_IntersectRect(&hole, &under_at, &within) != SDL_TRUE ||
      !SDL_RectEquals(&hole, &within)) {
    return false;
  }
  clear_unless_covered(&under_at);
  // The background around the picture over it, then both together where that picture lies.
  const SDL_Rect around[] = {
      {clip_.x, clip_.y, clip_.w, hole.y - clip_.y},
      {clip_.x, hole.y + hole.h, clip_.w, clip_.y + clip_.h - hole.y - hole.h},
      {clip_.x, hole.y, hole.x - clip_.x, hole.h},
      {hole.x + hole.w, hole.y, clip_.x + clip_.w - hole.x - hole.w, hole.h},
  };
  // In a clip of 100 by 100 with a hole at (20, 30) of 40 by 50, the strips are 100 by 30, 100 by
  // 20, 20 by 50 and 40 by 50. They do not overlap, and a hole touching the clip's edge leaves an
  // empty strip to skip.
  for (const SDL_Rect& part : around) {
    if (part.w > 0 && part.h > 0) {
      blend_copy(under_picture.pixels, {0, 0, under_at.w, under_at.h}, frame_, under_at, part, {255, 255, 255, 255},
                 later_covers_, mask());
    }
  }
  const Underlay placed{under_picture.pixels, {under_at.x, under_at.y}};
  // The covers after the background may include the upper picture's own, which would count as
  // hiding it from itself.
  later_covers_ = over_covers;
  // Points at a local, so it must be reset before returning. paint_picture passes it on to the
  // blend through copy.
  underlay_ = &placed;
  paint_picture(over);
  underlay_ = nullptr;
  return true;
}

// Each paint calls this before writing its own pixels; a later call would blacken them. Null means
// that the coming paint does not hide the whole clip.
void SdlCanvas::clear_unless_covered(const SDL_Rect* opaque) {
  if (!clear_pending_) {
    return;
  }
  // Lowered even when the clear is skipped, so a later draw cannot wipe out the background that
  // replaced it.
  clear_pending_ = false;
  // The first draw of a region is often an opaque background over all of it: clearing first would
  // only be painted over.
  if (opaque != nullptr && opaque->x <= clip_.x && opaque->y <= clip_.y && opaque->x + opaque->w >= clip_.x + clip_.w &&
      opaque->y + opaque->h >= clip_.y + clip_.h) {
    return;
  }
  fill(clip_, {0, 0, 0, 255});
}

void SdlCanvas::fill(const SDL_Rect& to, SDL_Color colour) {
  if (frame_ != nullptr) {
    fill_rect(frame_, to, clip_, colour, mask());
    return;
  }
  SDL_SetRenderDrawBlendMode(renderer_, colour.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, colour.r, colour.g, colour.b, colour.a);
  SDL_RenderFillRect(renderer_, &to);
}

void SdlCanvas::draw_parts(const Source& source, const SDL_FRect& dest, engine::FillMethod method, float fill,
                           const engine::ScreenRect& part) {
  // The part asked for counts only without a fill method; the other methods work out their own
  // parts from the fill amount.
  if (method == engine::FillMethod::none) {
    draw_part(source, dest, part);
    return;
  }
  if (method != engine::FillMethod::radial) {
    draw_part(source, dest, engine::linear_fill_part(method, fill));
    return;
  }
  // A radial fill is its complete quarters as plain rectangles plus one polygon for the rest, so
  // the costlier row by row work is kept to the polygon.
  const engine::RadialFill radial = engine::radial_fill(fill);
  for (const engine::ScreenRect& quarter : radial.quarters) {
    draw_part(source, dest, quarter);
  }
  draw_wedge(source, dest, radial.wedge);
}

void SdlCanvas::draw_part(const Source& source, const SDL_FRect& dest, const engine::ScreenRect& part) {
  const SDL_Rect to = part_of(dest, part);
  if (to.w <= 0 || to.h <= 0) {
    return;
  }
  if (!source.textured()) {
    fill(to, source.colour);
    return;
  }
  const SDL_Rect from = source_part(source.width, source.height, part);
  // A tenth of a picture 2 pixels wide rounds to no source column, and there is nothing to copy.
  if (from.w > 0 && from.h > 0) {
    copy(source, from, to);
  }
}

void SdlCanvas::copy(const Source& source, const SDL_Rect& from, const SDL_Rect& to) {
  if (source.direct) {
    blend_copy(*source.pixels, from, frame_, to, clip_, source.colour, later_covers_, mask(), underlay_);
  } else if (source.angle != 0.0F) {
    const SDL_FRect at{static_cast<float>(to.x), static_cast<float>(to.y), static_cast<float>(to.w),
                       static_cast<float>(to.h)};
    // SDL takes the pivot relative to the destination's corner. With the centre at (100, 100), a
    // part at (100, 50) gets (0, 50), so all parts of a filled picture turn about one point.
    const SDL_FPoint about{source.centre.x - at.x, source.centre.y - at.y};
    // SDL turns clockwise.
    SDL_RenderCopyExF(renderer_, source.texture, &from, &at, -static_cast<double>(source.angle), &about, SDL_FLIP_NONE);
  } else {
    SDL_RenderCopy(renderer_, source.texture, &from, &to);
  }
}

void SdlCanvas::draw_wedge(const Source& source, const SDL_FRect& dest, const std::vector<engine::Vec2>& wedge) {
  // Row by row as whole pixels: exact, and on the software renderer far cheaper than textured triangles,
  // which it maps with a per-pixel division.
  const SDL_Rect to = part_of(dest, {0.0F, 0.0F, 1.0F, 1.0F});
  const std::vector<engine::PixelSpan> spans = engine::polygon_spans(wedge, to.w, to.h);
  if (!source.textured()) {
    for (const engine::PixelSpan& span : spans) {
      fill({to.x + span.x_begin, to.y + span.y, span.x_end - span.x_begin, 1}, source.colour);
    }
    return;
  }
  const double kx = static_cast<double>(source.width) / static_cast<double>(to.w);
  const double ky = static_cast<double>(source.height) / static_cast<double>(to.h);
  for (const engine::PixelSpan& span : spans) {
    // With a source half as wide as the destination, span 11 to 21 starts at column 5 and ends at
    // 10.5, rounded to 11, so 6 columns are copied.
    const int sx = static_cast<int>(std::floor(span.x_begin * kx));
    // Samples at the middle of the row: with 50 source rows over 100, row 99 reads 49.75, hence
    // row 49. The limit guards against rounding past the last row.
    const int sy = std::min(static_cast<int>(std::floor((span.y + 0.5) * ky)), source.height - 1);
    // In a picture enlarged four times, span 8 to 9 starts and ends at column 2; without the
    // minimum of one that pixel would be left unpainted.
    const int sw = std::max(1, static_cast<int>(std::lround(span.x_end * kx)) - sx);
    const SDL_Rect from{sx, sy, std::min(sw, source.width - sx), 1};
    const SDL_Rect row{to.x + span.x_begin, to.y + span.y, span.x_end - span.x_begin, 1};
    copy(source, from, row);
  }
}

void SdlCanvas::paint_picture(const engine::PictureDraw& draw) {
  const SDL_FRect dest = to_pixels(draw.rect);
  const SDL_Color tint = tint_of(draw.tint);
  // Turned pictures and parts of one (a map's) read what they read: all of it.
  const PictureReach reach =
      draw.angle == 0.0F && draw.part == kWhole ? reach_of(part_of(dest, kWhole)) : PictureReach{};
  const SdlPictures::Picture* picture = draw.picture.empty() ? nullptr : &pictures_.get(draw.picture, reach);
  if (picture != nullptr && !picture->missing() && draw.part == engine::ScreenRect{0.0F, 0.0F, 1.0F, 1.0F}) {
    // A picture shown at one pixel size frame after frame is copied from a copy at that size.
    const SDL_Rect size = part_of(dest, draw.part);
    if (size.w != picture->width || size.h != picture->height) {
      // Without such a copy, the picture found first is kept and scaled while drawing.
      if (const SdlPictures::Picture* at_size = pictures_.at_size(draw.picture, size.w, size.h)) {
        picture = at_size;
      }
    }
  }
  // A source without a texture or pixels is a flat colour, which is how a draw naming no picture
  // becomes a tinted box.
  Source source{nullptr, 0, 0, tint};
  if (picture != nullptr && picture->missing()) {
    // The tint's alpha is kept, so a placeholder fades as the picture would have.
    source.colour = {kPlaceholder.r, kPlaceholder.g, kPlaceholder.b, tint.a};
  }
  if (draw.angle != 0.0F) {
    draw_turned(draw, dest, picture, source);
    return;
  }
  const engine::ScreenRect shown = draw.method == engine::FillMethod::none ? draw.part : engine::ScreenRect{0.0F, 0.0F, 1.0F, 1.0F};
  const SDL_Rect whole = part_of(dest, shown);
  // A fill short of 1 leaves part of the rectangle unpainted, so it cannot stand in for the clear.
  const bool covers_whole = draw.method == engine::FillMethod::none || draw.fill >= 1.0F;
  const bool opaque =
      covers_whole && source.colour.a == 255 && (picture == nullptr || picture->missing() || picture->opaque);
  clear_unless_covered(opaque ? &whole : nullptr);
  if (picture == nullptr || picture->missing()) {
    draw_parts(source, dest, draw.method, draw.fill, draw.part);
    return;
  }
  source.texture = picture->texture;
  source.width = picture->width;
  source.height = picture->height;
  if (frame_ != nullptr && picture->pixels.readable()) {
    // A local copy lets the opaque runs be attached for this draw without changing the stored
    // picture; it must outlive draw_parts, since the source points to it.
    PicturePixels pixels = picture->pixels;
    // A picture with alpha shown at its own size without a tint: its opaque middle is copied, not blended.
    if (!picture->opaque && tint.r == 255 && tint.g == 255 && tint.b == 255 && tint.a == 255 &&
        picture == &pictures_.get(draw.picture, PictureReach::none())) {
      // The address test before this keeps out a copy made at another size, whose rows these spans
      // would not fit.
      const std::vector<RowSpan>& runs = pictures_.opaque_spans(draw.picture);
      // The spans are indexed by row, so they are used only when there is exactly one for each.
      pixels.opaque_runs = runs.size() == static_cast<std::size_t>(pixels.height) ? runs.data() : nullptr;
    }
    source.pixels = &pixels;
    source.direct = true;
    draw_parts(source, dest, draw.method, draw.fill, draw.part);
    return;
  }
  const bool blend = !picture->opaque || tint.a != 255;
  // Blend mode and tint stay on a texture after a draw, so all are set again each time, even for
  // an untinted picture.
  SDL_SetTextureBlendMode(picture->texture, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
  SDL_SetTextureColorMod(picture->texture, tint.r, tint.g, tint.b);
  SDL_SetTextureAlphaMod(picture->texture, tint.a);
  draw_parts(source, dest, draw.method, draw.fill, draw.part);
}

PictureReach SdlCanvas::reach_of(const SDL_Rect& to) const {
  // A picture at row 100 and 400 high, under a clip of rows 0 to 300, needs rows 100 to 300. One
  // wholly outside the clip gets a first row at or past its end.
  return {false, to.y, to.h, std::max(to.y, clip_.y), std::min(to.y + to.h, clip_.y + clip_.h)};
}

// The whole picture turned (a map's part is never turned), its fill cut before the turn.
void SdlCanvas::draw_turned(const engine::PictureDraw& draw, const SDL_FRect& dest, const SdlPictures::Picture* picture,
                            Source source) {
  // A turned picture covers no region whole.
  clear_unless_covered(nullptr);
  const bool textured = picture != nullptr && !picture->missing();
  if (frame_ != nullptr && (!textured || picture->pixels.readable())) {
    const Turn turn{dest, draw.angle, draw.method, draw.fill};
    // The turn samples anywhere in the picture, so one kept as runs is turned from pixels.
    if (textured && picture->runs) {
      picture = &pictures_.with_pixels(draw.picture);
    }
    // A turned draw clips to rectangles only: a shape's, one by one.
    const std::span<const SDL_Rect> clips = shaped_ ? std::span<const SDL_Rect>(shape_rects_) : std::span(&clip_, 1);
    // This relies on the shape's rectangles not overlapping: a translucent picture would be
    // blended twice where they did.
    for (const SDL_Rect& clip : clips) {
      if (textured) {
        rotate_copy(picture->pixels, frame_, turn, clip, source.colour);
      } else {
        rotate_fill(frame_, turn, clip, source.colour);
      }
    }
    return;
  }
  // SDL's rectangle fill cannot turn, so a flat colour is drawn as a white texture tinted to that
  // colour.
  source.texture = textured ? picture->texture : white();
  if (source.texture == nullptr) {
    return;
  }
  SDL_QueryTexture(source.texture, nullptr, nullptr, &source.width, &source.height);
  SDL_SetTextureBlendMode(source.texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureColorMod(source.texture, source.colour.r, source.colour.g, source.colour.b);
  SDL_SetTextureAlphaMod(source.texture, source.colour.a);
  source.angle = draw.angle;
  // The centre is that of the whole destination, not of the filled part, so a partly filled
  // picture keeps its place as the fill changes.
  source.centre = {dest.x + dest.w / 2.0F, dest.y + dest.h / 2.0F};
  draw_parts(source, dest, draw.method, draw.fill, {0.0F, 0.0F, 1.0F, 1.0F});
}

SDL_Texture* SdlCanvas::white() {
  // Large enough that a quarter of it, or a row of a wedge, is still whole pixels.
  constexpr int kSide = 16;
  if (!white_ && !white_failed_) {
    white_.reset(SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kSide, kSide));
    // Opaque white turns into exactly the tint when multiplied by it, so one texture serves for
    // all colours.
    const std::vector<Uint32> pixels(kSide * kSide, 0xFFFFFFFFU);
    if (!white_ || SDL_UpdateTexture(white_.get(), nullptr, pixels.data(), kSide * 4) != 0) {
      // Once: a renderer that cannot make it now will not later.
      engine::log_error(std::string("turned colours cannot be drawn: ") + SDL_GetError());
      white_.reset();
      white_failed_ = true;
    }
  }
  return white_.get();
}

// Holds what decides the shape of the glyph block. Colour is left out because it is applied when
// painting, so a change of colour needs no new block.
SdlText::Key SdlCanvas::text_key(const engine::TextDraw& draw) const {
  SdlText::Key key;
  key.text = draw.text;
  key.size = static_cast<int>(std::lround(draw.font_size * scale_));
  key.bold = draw.bold;
  // Zero stands for no wrapping, so a wrapped box narrower than half a pixel is raised to 1 to
  // keep its meaning.
  key.wrap_width = draw.wrap ? std::max(1, static_cast<int>(std::lround(draw.rect.w * scale_))) : 0;
  key.align = draw.h_align;
  return key;
}

SDL_Point SdlCanvas::text_origin(const engine::TextDraw& draw, int width, int height) const {
  const SDL_FRect r = to_pixels(draw.rect);
  float x = r.x;
  if (draw.h_align == engine::HAlign::center) {
    // A block wider than its box hangs over equally on both sides: 120 pixels in a box of 100
    // start 10 pixels to its left.
    x = r.x + (r.w - static_cast<float>(width)) / 2.0F;
  } else if (draw.h_align == engine::HAlign::right) {
    x = r.x + r.w - static_cast<float>(width);
  }
  float y = r.y;
  if (draw.v_align == engine::VAlign::middle) {
    y = r.y + (r.h - static_cast<float>(height)) / 2.0F;
  } else if (draw.v_align == engine::VAlign::bottom) {
    y = r.y + r.h - static_cast<float>(height);
  }
  // Whole pixels keep glyph edges as the font rendered them.
  return {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
}

void SdlCanvas::paint_text(const engine::TextDraw& draw) {
  // Comes before the test for an empty block, so text that renders to nothing still settles the
  // region's clear.
  clear_unless_covered(nullptr);
  const SdlText::Block block = text_.render(text_key(draw));
  if (block.empty()) {
    return;
  }
  const SDL_Color colour = tint_of(draw.color);
  if (frame_ != nullptr && block.coverage.pixels != nullptr) {
    blend_coverage(block.coverage, frame_, text_origin(draw, block.width, block.height), clip_, colour, later_covers_,
                   mask());
    return;
  }
  SDL_SetTextureColorMod(block.texture, colour.r, colour.g, colour.b);
  SDL_SetTextureAlphaMod(block.texture, colour.a);
  const SDL_Point at = text_origin(draw, block.width, block.height);
  const SDL_Rect dest{at.x, at.y, block.width, block.height};
  SDL_RenderCopy(renderer_, block.texture, nullptr, &dest);
}

// Uses the same key and origin as paint_text, so the answer matches the pixels that would be
// painted, rounding included. It can reach outside the draw's own rectangle.
engine::ScreenRect SdlCanvas::text_bounds(const engine::TextDraw& draw) {
  const SdlText::Block block = text_.render(text_key(draw));
  // The scale is a divisor below, so an unset one gives an empty rectangle.
  if (block.empty() || scale_ <= 0.0F) {
    return {};
  }
  const SDL_Point at = text_origin(draw, block.width, block.height);
  return {static_cast<float>(at.x) / scale_, static_cast<float>(at.y) / scale_,
          static_cast<float>(block.width) / scale_, static_cast<float>(block.height) / scale_};
}

}  // namespace platform
