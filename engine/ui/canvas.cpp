/*
 * Rectangle arithmetic in screen space, where y grows downward, plus plain canvas answers for
 * shapes and pictures. Each rectangle function returns a new value and leaves its inputs
 * untouched.
 */
#include "engine/ui/canvas.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/ui/region.hpp"

namespace engine {

ScreenRect ScreenRect::united(const ScreenRect& o) const {
  // An empty operand is skipped because its position would otherwise stretch the union over a spot
  // that covers nothing.
  if (o.empty()) {
    return *this;
  }
  if (empty()) {
    return o;
  }
  const float l = std::min(x, o.x);
  const float t = std::min(y, o.y);
  return {l, t, std::max(right(), o.right()) - l, std::max(bottom(), o.bottom()) - t};
}

ScreenRect ScreenRect::intersected(const ScreenRect& o) const {
  const float l = std::max(x, o.x);
  const float t = std::max(y, o.y);
  const float r = std::min(right(), o.right());
  const float b = std::min(bottom(), o.bottom());
  // Rectangles that only touch count as disjoint: spans 0 to 10 and 10 to 20 give l = r = 10.
  if (r <= l || b <= t) {
    return {};
  }
  return {l, t, r - l, b - t};
}

ScreenRect to_screen(const WorldRect& rect) {
  // The world origin sits mid-screen with y up, so a top edge at kDesignHeight / 2 maps to y = 0.
  return {rect.left() + kDesignWidth / 2.0F, kDesignHeight / 2.0F - rect.top(), rect.size.x, rect.size.y};
}

ScreenRect rotated_bounds(const ScreenRect& rect, float degrees) {
  const double radians = static_cast<double>(degrees) * std::numbers::pi / 180.0;
  // |cos| and |sin| of a right angle are rounded to their exact 0 and 1, so that a quarter turn swaps
  // width and height exactly.
  const auto exact = [](double v) {
    const double a = std::fabs(v);
    return a < 1e-12 ? 0.0 : (a > 1.0 - 1e-12 ? 1.0 : a);
  };
  const double c = exact(std::cos(radians));
  const double s = exact(std::sin(radians));
  // At 90 degrees c = 0 and s = 1, so 100 by 20 becomes 20 by 100 about the same centre.
  const double w = static_cast<double>(rect.w) * c + static_cast<double>(rect.h) * s;
  const double h = static_cast<double>(rect.w) * s + static_cast<double>(rect.h) * c;
  const double cx = static_cast<double>(rect.x) + static_cast<double>(rect.w) / 2.0;
  const double cy = static_cast<double>(rect.y) + static_cast<double>(rect.h) / 2.0;
  return {static_cast<float>(cx - w / 2.0), static_cast<float>(cy - h / 2.0), static_cast<float>(w),
          static_cast<float>(h)};
}

// Only the bounding rectangle is passed on, so the outline inside it is lost.
void Canvas::begin_shape(const Region& shape) { begin_region(shape.bounds()); }

std::vector<ScreenRect> Canvas::picture_shape(const PictureDraw&) { return {}; }

std::vector<ScreenRect> Canvas::picture_cover(const PictureDraw&) { return {}; }

}  // namespace engine
