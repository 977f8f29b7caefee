/*
 * Turns a fill amount into geometry in the unit square and then into pixel rows. Linear fills
 * reduce to one rectangle, while radial fills split into whole quarters plus one partial wedge
 * whose outer end is projected onto the square's border. The change box uses the same projection,
 * so its bounds agree with the wedges drawn. The scan converter turns such a wedge into spans at a
 * given pixel size; nothing is kept between calls.
 */
#include "engine/ui/fill.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace engine {
namespace {

Vec2 border_point(double turn) {
  const double angle = turn * 2.0 * std::numbers::pi;
  const double dx = std::sin(angle);
  const double dy = -std::cos(angle);
  // Stretches the direction until its longer component is 0.5, which lands it on the square's
  // border. The divisor is at least about 0.707, so it never nears zero. A turn of 0.125 gives (1,
  // 0), the top-right corner.
  const double reach = 0.5 / std::max(std::fabs(dx), std::fabs(dy));
  return {static_cast<float>(0.5 + dx * reach), static_cast<float>(0.5 + dy * reach)};
}

}  // namespace

ScreenRect linear_fill_part(FillMethod method, float amount) {
  const float a = std::clamp(amount, 0.0F, 1.0F);
  switch (method) {
    case FillMethod::horizontal:
      return {0.0F, 0.0F, a, 1.0F};
    case FillMethod::vertical:
      // v runs downwards, so filling from the bottom moves the top edge: 0.25 gives y 0.75 and
      // height 0.25.
      return {0.0F, 1.0F - a, 1.0F, a};
    case FillMethod::none:
    case FillMethod::radial:
      break;
  }
  return {0.0F, 0.0F, 1.0F, 1.0F};
}

RadialFill radial_fill(float amount) {
  RadialFill fill;
  // Written as a negation so that NaN also yields an empty fill.
  if (!(amount > 0.0F)) {
    return fill;
  }
  // Clockwise from the top: each quarter's rectangle, the border point it starts at and its corner.
  struct Quarter {
    ScreenRect rect;
    Vec2 start;
    Vec2 corner;
  };
  static constexpr std::array<Quarter, 4> kQuarters{{{{0.5F, 0.0F, 0.5F, 0.5F}, {0.5F, 0.0F}, {1.0F, 0.0F}},
                                                     {{0.5F, 0.5F, 0.5F, 0.5F}, {1.0F, 0.5F}, {1.0F, 1.0F}},
                                                     {{0.0F, 0.5F, 0.5F, 0.5F}, {0.5F, 1.0F}, {0.0F, 1.0F}},
                                                     {{0.0F, 0.0F, 0.5F, 0.5F}, {0.0F, 0.5F}, {0.0F, 0.0F}}}};
  const double end = std::min(static_cast<double>(amount), 1.0);
  for (std::size_t q = 0; q < kQuarters.size(); ++q) {
    const double from = static_cast<double>(q) / 4.0;
    const double to = static_cast<double>(q + 1) / 4.0;
    if (end >= to) {
      fill.quarters.push_back(kQuarters[q].rect);
      continue;
    }
    // An amount exactly on a quarter boundary leaves no wedge. For 0.4 the first quarter is whole
    // and the wedge is the centre, (1, 0.5), the corner (1, 1) and about (0.86, 1).
    if (end > from) {
      fill.wedge = {{0.5F, 0.5F}, kQuarters[q].start};
      if (end > from + 0.125) {
        fill.wedge.push_back(kQuarters[q].corner);
      }
      fill.wedge.push_back(border_point(end));
    }
    break;
  }
  return fill;
}

ScreenRect radial_change_box(float from, float to) {
  const double lo = std::clamp(static_cast<double>(std::min(from, to)), 0.0, 1.0);
  const double hi = std::clamp(static_cast<double>(std::max(from, to)), 0.0, 1.0);
  if (!(hi > lo)) {
    return {};
  }
  Vec2 low{0.5F, 0.5F};
  Vec2 high = low;
  const auto take = [&](Vec2 p) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y)};
  };
  take(border_point(lo));
  take(border_point(hi));
  // The corners and the points straight across from the centre bound the sector where it passes them.
  for (int k = 1; k < 8; ++k) {
    if (const double turn = k / 8.0; turn > lo && turn < hi) {
      take(border_point(turn));
    }
  }
  for (int q = 1; q <= 4; ++q) {
    // From 0.45 to 0.5 the sector reaches only x = 0.66, but the second quarter becomes whole, so
    // its corner widens the box to x = 1.
    if (const double end = q / 4.0; lo < end && end <= hi) {
      const Vec2 corner{q == 1 || q == 2 ? 1.0F : 0.0F, q == 2 || q == 3 ? 1.0F : 0.0F};
      take(corner);
    }
  }
  return {low.x, low.y, high.x - low.x, high.y - low.y};
}

std::vector<PixelSpan> polygon_spans(const std::vector<Vec2>& polygon, int width, int height) {
  std::vector<PixelSpan> spans;
  if (polygon.size() < 3 || width <= 0 || height <= 0) {
    return spans;
  }
  const auto w = static_cast<double>(width);
  const auto h = static_cast<double>(height);
  for (int y = 0; y < height; ++y) {
    const double cy = static_cast<double>(y) + 0.5;
    // Convexity makes the outermost crossings enough to describe a row; the infinities mark a row
    // with none.
    double left = std::numeric_limits<double>::infinity();
    double right = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      const Vec2 a = polygon[i];
      const Vec2 b = polygon[(i + 1) % polygon.size()];
      const double ay = a.y * h;
      const double by = b.y * h;
      // Half-open in y, so a row through a vertex meets each edge there once.
      if ((cy < ay) == (cy < by)) {
        continue;
      }
      const double x = (a.x + (cy - ay) / (by - ay) * (b.x - a.x)) * w;
      left = std::min(left, x);
      right = std::max(right, x);
    }
    if (!(right > left)) {
      continue;
    }
    // Columns whose centre x + 0.5 lies in [left, right).
    const int begin = std::clamp(static_cast<int>(std::ceil(left - 0.5)), 0, width);
    // A right edge at 4.5 gives 4, leaving out column 4, whose centre lies on it.
    const int end = std::clamp(static_cast<int>(std::ceil(right - 0.5)), 0, width);
    if (end > begin) {
      spans.push_back({y, begin, end});
    }
  }
  return spans;
}

}  // namespace engine
