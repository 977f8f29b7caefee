/*
 * Converts world rectangles to screen units and combines screen rectangles by their edges,
 * deriving sizes from those.
 */
#include "engine/ui/canvas.hpp"

#include <algorithm>

namespace engine {

ScreenRect ScreenRect::united(const ScreenRect& o) const {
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
  if (r <= l || b <= t) {
    return {};
  }
  return {l, t, r - l, b - t};
}

// A 100 x 100 rectangle centred on the world origin has left -50 and top 50, so it lands at x 490,
// y 910.
ScreenRect to_screen(const WorldRect& rect) {
  return {rect.left() + kDesignWidth / 2.0F, kDesignHeight / 2.0F - rect.top(), rect.size.x, rect.size.y};
}

}  // namespace engine
