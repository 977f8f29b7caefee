/*
 * Checks how a partly filled image is cut up and rasterised. Linear fills come back as one
 * rectangle in unit coordinates, with y pointing down. Radial fills come back as whole quarter
 * rectangles plus an optional wedge, a triangle fan turning around the centre. The same kind of
 * polygon then goes through polygon_spans, which turns it into rows of pixels, so the last test
 * feeds a wedge from radial_fill straight into it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/ui/fill.hpp"

namespace {

using engine::FillMethod;
using engine::ScreenRect;
using engine::Vec2;

TEST(Fill, LinearFillsCutFromTheLeftAndFromTheBottom) {
  struct Case {
    const char* name;
    FillMethod method;
    float amount;
    ScreenRect part;
  };
  // With y pointing down, a bottom part starts at 1 minus the amount: 0.25 gives y = 0.75 and
  // height 0.25. The results are compared exactly, which works because these fractions have exact
  // float values.
  const std::vector<Case> cases = {
      {"horizontal half keeps the left half", FillMethod::horizontal, 0.5F, {0, 0, 0.5F, 1}},
      {"horizontal none", FillMethod::horizontal, 0.0F, {0, 0, 0, 1}},
      {"vertical quarter keeps the bottom quarter", FillMethod::vertical, 0.25F, {0, 0.75F, 1, 0.25F}},
      {"vertical full", FillMethod::vertical, 1.0F, {0, 0, 1, 1}},
      {"amounts are clamped", FillMethod::horizontal, 1.5F, {0, 0, 1, 1}},
      {"no fill method shows everything", FillMethod::none, 0.2F, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(engine::linear_fill_part(c.method, c.amount), c.part);
  }
}

// Sums the signed areas of the triangles around fan[0]. With y down, clockwise order gives a
// positive sum: (0,0), (1,0), (1,1) yields (1 * 1 - 1 * 0) / 2 = 0.5. Fewer than three points give
// 0.
float fan_area(const std::vector<Vec2>& fan) {
  float area = 0.0F;
  for (std::size_t i = 1; i + 1 < fan.size(); ++i) {
    const Vec2 a = fan[0];
    const Vec2 b = fan[i];
    const Vec2 c = fan[i + 1];
    area += ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2.0F;
  }
  return area;
}

TEST(Fill, RadialFillsCoverWholeQuartersClockwiseFromTheTopRight) {
  struct Case {
    float amount;
    std::vector<ScreenRect> quarters;
    bool wedge;
  };
  const ScreenRect top_right{0.5F, 0, 0.5F, 0.5F};
  const ScreenRect bottom_right{0.5F, 0.5F, 0.5F, 0.5F};
  const ScreenRect bottom_left{0, 0.5F, 0.5F, 0.5F};
  const ScreenRect top_left{0, 0, 0.5F, 0.5F};
  // Whole quarters are taken out first and the rest becomes the wedge: 0.6 is two quarters and 0.1
  // left over. Exact multiples of 0.25 must leave no wedge.
  const std::vector<Case> cases = {
      {0.0F, {}, false},
      {-1.0F, {}, false},
      {0.1F, {}, true},
      {0.25F, {top_right}, false},
      {0.6F, {top_right, bottom_right}, true},
      {0.75F, {top_right, bottom_right, bottom_left}, false},
      {1.0F, {top_right, bottom_right, bottom_left, top_left}, false},
      {2.0F, {top_right, bottom_right, bottom_left, top_left}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    const engine::RadialFill fill = engine::radial_fill(c.amount);
    EXPECT_EQ(fill.quarters, c.quarters);
    EXPECT_EQ(!fill.wedge.empty(), c.wedge);
  }
}

TEST(Fill, ARadialWedgeSweepsFromItsQuarterToTheFillAngle) {
  for (const float amount : {0.05F, 0.125F, 0.2F, 0.3F, 0.4F, 0.6F, 0.875F, 0.99F}) {
    SCOPED_TRACE(amount);
    const engine::RadialFill fill = engine::radial_fill(amount);
    // This has to stop the test, because front() and back() on an empty wedge are undefined.
    ASSERT_GE(fill.wedge.size(), 3U);
    EXPECT_EQ(fill.wedge.front(), (Vec2{0.5F, 0.5F})) << "the fan turns around the centre";
    const Vec2 end = fill.wedge.back();
    // Clockwise from the top with y pointing down.
    double turn = std::atan2(end.x - 0.5, 0.5 - end.y) / (2.0 * 3.14159265358979323846);
    // atan2 is negative for the left half: an amount of 0.875 comes out as -0.125 and needs one
    // whole turn added.
    if (turn < 0) {
      turn += 1.0;
    }
    EXPECT_NEAR(turn, amount, 1e-5);
    EXPECT_TRUE(std::fabs(end.x - 0.5F) > 0.4999F || std::fabs(end.y - 0.5F) > 0.4999F) << "ends on the border";
    const float wedge = fan_area(fill.wedge);
    EXPECT_GT(wedge, 0.0F) << "clockwise";
    EXPECT_LE(wedge, 0.25F) << "within one quarter";
  }
  // Ending on a corner, the wedge is exactly half its quarter.
  EXPECT_NEAR(fan_area(engine::radial_fill(0.375F).wedge), 0.125F, 1e-6);
}

TEST(Fill, PolygonSpansTakeEachPixelWhoseCentreIsInsideExactlyOnce) {
  // A square cut along its diagonal into two triangles: together they take every pixel, none twice.
  const std::vector<Vec2> upper{{0, 0}, {1, 0}, {1, 1}};
  const std::vector<Vec2> lower{{0, 0}, {1, 1}, {0, 1}};
  // On 8x8, pixel centres lie exactly on the shared diagonal, and on 7x5 the centre of pixel 3,2
  // does. Such a centre must go to just one of the two triangles. On 64x48 no centre falls on the
  // diagonal.
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{8, 8}, {7, 5}, {64, 48}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    std::vector<int> taken(static_cast<std::size_t>(w * h), 0);
    for (const auto* polygon : {&upper, &lower}) {
      for (const engine::PixelSpan& span : engine::polygon_spans(*polygon, w, h)) {
        // These bounds are asserted rather than expected since x indexes taken below; x_end is one
        // past the last pixel.
        ASSERT_GE(span.x_begin, 0);
        ASSERT_LE(span.x_end, w);
        for (int x = span.x_begin; x < span.x_end; ++x) {
          ++taken[static_cast<std::size_t>(span.y * w + x)];
        }
      }
    }
    for (std::size_t i = 0; i < taken.size(); ++i) {
      EXPECT_EQ(taken[i], 1) << "pixel " << i % static_cast<std::size_t>(w) << "," << i / static_cast<std::size_t>(w);
    }
  }
}

TEST(Fill, PolygonSpansOfARadialWedgeStayInsideItsQuarter) {
  const engine::RadialFill fill = engine::radial_fill(0.4F);  // a wedge in the bottom-right quarter
  const std::vector<engine::PixelSpan> spans = engine::polygon_spans(fill.wedge, 100, 100);
  ASSERT_FALSE(spans.empty());
  // Row 50 has its centre at y = 0.505, where the slanted edge is at about x = 0.5036. The centre
  // of pixel 50, at 0.505, is already past it, so the row starts at 50.
  EXPECT_EQ(spans.front(), (engine::PixelSpan{50, 50, 100})) << "the first row below the centre is full";
  for (const engine::PixelSpan& span : spans) {
    EXPECT_GE(span.y, 50);
    EXPECT_GE(span.x_begin, 50);
  }
  EXPECT_TRUE(engine::polygon_spans({}, 10, 10).empty());
  EXPECT_TRUE(engine::polygon_spans(fill.wedge, 0, 10).empty());
}

}  // namespace
