// A set of screen design-unit rectangles, for damage that is not a rectangle: the union of what changed
// less what an unchanged opaque picture drawn over it hides. Kept as disjoint rectangles in bands from top
// to bottom, each band a run of rows with the same spans from left to right, so that equal sets hold equal
// rectangles. Set operations only compare and copy coordinates, so rectangles on whole pixels stay there.
#pragma once

#include <span>
#include <vector>

#include "engine/ui/canvas.hpp"

namespace engine {

class Region {
 public:
  Region() = default;
  explicit Region(const ScreenRect& rect);
  /// The union of `rects`, which may overlap.
  static Region of(std::span<const ScreenRect> rects);

  void unite(const Region& other);
  void subtract(const Region& other);
  void intersect(const ScreenRect& rect);

  bool empty() const { return rects_.empty(); }
  /// The smallest rectangle holding the whole set (empty for an empty set).
  ScreenRect bounds() const;
  float area() const;
  /// The disjoint rectangles, band by band from the top, each band's from the left.
  std::span<const ScreenRect> rects() const { return rects_; }
  bool intersects(const ScreenRect& rect) const;

  friend bool operator==(const Region&, const Region&) = default;

 private:
  /// Takes `rects` into the set's own list, whose room is kept.
  void assign(const std::vector<ScreenRect>& rects);

  std::vector<ScreenRect> rects_;
};

}  // namespace engine
