// The shape a fill amount leaves of a picture, in unit coordinates of its rectangle (u to the right,
// v downwards, both 0..1), so that every backend cuts pictures the same way.
#pragma once

#include <vector>

#include "engine/scene/math.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/widgets.hpp"

namespace engine {

/// The part shown by a horizontal fill (from the left) or a vertical one (from the bottom); the whole
/// square for `none`. Radial fills are not rectangles: see radial_fill_fan.
ScreenRect linear_fill_part(FillMethod method, float amount);

/// A radial fill (clockwise from the top, around the centre) as the quarters it covers whole, clockwise
/// from the top-right one, and the wedge of the quarter it covers in part, as a triangle fan: the centre
/// first, then points along the border from where that quarter starts to the fill angle, with its
/// corner when the angle has passed it. Angles are measured in the unit square, so 0.25 is exactly the
/// top-right quarter. Whole quarters can be copied as rectangles, exact to the pixel; only the wedge
/// needs rows of pixels (polygon_spans).
struct RadialFill {
  std::vector<ScreenRect> quarters;
  std::vector<Vec2> wedge;
};
RadialFill radial_fill(float amount);

/// The box, in unit coordinates, outside which a radial fill shows the same pixels at amounts `from` and
/// `to` (either way round): the box of the sector between their angles, with every quarter that is
/// whole at one amount and not at the other, since a whole quarter is copied as a rectangle and a
/// wedge row by row. Empty when the two amounts show the same part.
ScreenRect radial_change_box(float from, float to);

/// One row of whole pixels: columns [x_begin, x_end) of row `y`.
struct PixelSpan {
  int y = 0;
  int x_begin = 0;
  int x_end = 0;
  friend bool operator==(const PixelSpan&, const PixelSpan&) = default;
};

/// The pixels of a `width` x `height` pixel rectangle whose centres lie inside the convex polygon
/// `polygon` (unit coordinates, such as a radial wedge), row by row from the top; rows with no pixel are
/// left out. A pixel centre on an edge counts when it is on the polygon's left or top side, so
/// polygons that share an edge never both take a pixel.
std::vector<PixelSpan> polygon_spans(const std::vector<Vec2>& polygon, int width, int height);

}  // namespace engine
