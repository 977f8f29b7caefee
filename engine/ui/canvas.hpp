// The narrow drawing interface the scene is drawn through. Coordinates are screen design units: the
// 1080 x 1920 design area with its origin at the top-left corner and y pointing down; a backend maps
// them to its pixels. Draws between `begin_region` and `end_region` touch only that region.
#pragma once

#include <string_view>
#include <vector>

#include "engine/scene/math.hpp"
#include "engine/ui/transform.hpp"
#include "engine/ui/widgets.hpp"

namespace engine {

class Region;

/// A rectangle in screen design units: top-left corner and size.
struct ScreenRect {
  float x = 0.0F;
  float y = 0.0F;
  float w = 0.0F;
  float h = 0.0F;
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;

  float right() const { return x + w; }
  float bottom() const { return y + h; }
  bool empty() const { return w <= 0.0F || h <= 0.0F; }
  float area() const { return empty() ? 0.0F : w * h; }
  bool intersects(const ScreenRect& o) const {
    return !empty() && !o.empty() && x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom();
  }
  /// The smallest rectangle holding both (an empty one adds nothing).
  ScreenRect united(const ScreenRect& o) const;
  ScreenRect intersected(const ScreenRect& o) const;
  ScreenRect padded(float by) const { return {x - by, y - by, w + 2.0F * by, h + 2.0F * by}; }
};

/// The whole design area in screen design units.
inline constexpr ScreenRect kDesignArea{0.0F, 0.0F, kDesignWidth, kDesignHeight};

/// A world rectangle (centre origin, y up) in screen design units.
ScreenRect to_screen(const WorldRect& rect);

/// A picture (by resource path) drawn into `rect`, tinted by `tint` (alpha included), showing `fill`
/// 0..1 of it cut by `method`. An empty picture path draws the tint as a plain colour. `part` (unit
/// coordinates of the picture, for an uncut, unturned picture only) limits the draw to that part, drawn
/// where it lies in `rect`: how a map shows the pieces of its tiles inside its own rectangle. `angle`
/// turns the whole draw by that many degrees anticlockwise (as seen on screen) about the centre of
/// `rect`; a fill is cut in the picture's own frame before it is turned, so a turned radial fill still
/// starts at the picture's own top. A turned draw paints the turned rectangle (rotated_bounds), never more.
struct PictureDraw {
  std::string_view picture;
  ScreenRect rect;
  Color tint;
  FillMethod method = FillMethod::none;
  float fill = 1.0F;
  ScreenRect part{0.0F, 0.0F, 1.0F, 1.0F};
  float angle = 0.0F;
  friend bool operator==(const PictureDraw&, const PictureDraw&) = default;
};

/// The bounding box of `rect` turned by `degrees` anticlockwise about its centre; `rect` itself for a
/// turn by a multiple of 180 degrees.
ScreenRect rotated_bounds(const ScreenRect& rect, float degrees);

/// A text drawn in `rect` at `font_size` design units, aligned inside it, wrapped at its width when
/// `wrap` is set (a line break in the text always starts a new line).
struct TextDraw {
  std::string_view text;
  ScreenRect rect;
  float font_size = 40.0F;
  Color color;
  HAlign h_align = HAlign::center;
  VAlign v_align = VAlign::middle;
  bool wrap = false;
  bool bold = false;
  friend bool operator==(const TextDraw&, const TextDraw&) = default;
};

class Canvas {
 public:
  virtual ~Canvas() = default;
  /// Limits the following draws to `region` (rounded outwards to whole pixels) and clears it.
  virtual void begin_region(const ScreenRect& region) = 0;
  /// As begin_region for the bounds of `shape`, except that only the pixels of `shape` itself need be
  /// cleared and painted; this one clears and paints the whole bounds.
  virtual void begin_shape(const Region& shape);
  virtual void end_region() = 0;
  virtual void draw_picture(const PictureDraw& draw) = 0;
  virtual void draw_text(const TextDraw& draw) = 0;
  /// The rectangle the text's lines cover when drawn (it may overflow `draw.rect`).
  virtual ScreenRect text_bounds(const TextDraw& draw) = 0;
  /// Where `draw` may change pixels, tighter than its rectangle where its picture is wholly transparent,
  /// as rectangles on whole pixels; empty when not known (the whole rectangle). This one knows nothing.
  virtual std::vector<ScreenRect> picture_shape(const PictureDraw& draw);
  /// Where `draw` hides whatever lies under it behind opaque pixels, as rectangles on whole pixels; empty
  /// when nothing is known to be hidden. This one knows nothing.
  virtual std::vector<ScreenRect> picture_cover(const PictureDraw& draw);
};

}  // namespace engine
