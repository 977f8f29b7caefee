/*
 * Exercises ScrollPhysics on its own, with pointer positions and times passed in as plain numbers.
 * Finger plays the user and the frame loop: it presses, moves once a frame, releases, and then
 * advances the physics until the content rests. A growing pointer coordinate means a finger going
 * up the screen, which raises the offset; offsets below 0 or above the maximum are stretch. The
 * expected numbers rest on a slop of 20 units, half pace while stretched, and a wheel step of 150
 * units.
 */
#include "engine/ui/scroll_physics.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using engine::ScrollPhysics;

constexpr double kFrame = 1.0 / 60.0;

// A list of 5000 units seen through 1000: the offset runs from 0 to 4000. Time moves by whole frames
// counted as integers, as the manual clock moves it.
struct Finger {
  ScrollPhysics physics;
  // Kept as an integer so that now() is a single multiplication and rounding errors do not pile up
  // over a long run.
  std::int64_t frame = 0;

  Finger() { physics.set_extent(1000.0F, 5000.0F); }
  double now() const { return static_cast<double>(frame) * kFrame; }
  void tick() {
    ++frame;
    physics.advance(kFrame);
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) {
      tick();
    }
  }
  // Press at `from`, one move a frame in `frames` even steps to `to`, release there in the last frame.
  bool drag(float from, float to, int frames) {
    physics.press(from, now());
    for (int i = 1; i <= frames; ++i) {
      tick();
      physics.move(from + (to - from) * static_cast<float>(i) / static_cast<float>(frames), now());
    }
    return physics.release(to, now());
  }
  // Runs frames until the content rests; answers the smallest and largest offsets passed.
  std::pair<float, float> coast(int max_frames = 600) {
    float low = physics.offset();
    float high = low;
    for (int i = 0; i < max_frames && physics.coasting(); ++i) {
      tick();
      low = std::min(low, physics.offset());
      high = std::max(high, physics.offset());
    }
    return {low, high};
  }
};

TEST(ScrollGesture, APressIsATapUntilItLeavesTheSlop) {
  struct Row {
    const char* name;
    std::vector<float> moves;  // pointer places after the press at 0
    bool tap;
    float offset;  // right after the release, from the top
  };
  // The slop is 20 units and is taken off the movement: 21 gives 1, and 40 then back to 25 gives
  // 5. Going down by 60 leaves 40 past the slop, halved to a stretch of 20 above the top.
  const Row rows[] = {
      {"no movement", {}, true, 0.0F},
      {"a tremble", {6.0F, -4.0F, 3.0F}, true, 0.0F},
      {"exactly the slop up", {20.0F}, true, 0.0F},
      {"exactly the slop down", {-20.0F}, true, 0.0F},
      {"just past the slop follows from the slop", {21.0F}, false, 1.0F},
      {"out and back is still a drag", {40.0F, 25.0F}, false, 5.0F},
      {"down past the top stretches at half the pointer's pace", {-60.0F}, false, -20.0F},
  };
  for (const Row& row : rows) {
    Finger f;
    f.physics.press(0.0F, f.now());
    float last = 0.0F;
    for (float m : row.moves) {
      f.tick();
      f.physics.move(m, f.now());
      last = m;
    }
    f.ticks(20);  // a pause before the release: no fling
    EXPECT_EQ(f.physics.release(last, f.now()), row.tap) << row.name;
    // Read before another frame runs, since a stretched offset would otherwise already be
    // springing back.
    EXPECT_FLOAT_EQ(f.physics.offset(), row.offset) << row.name;
  }
}

TEST(ScrollGesture, ADragFollowsThePointerOneToOne) {
  Finger f;
  f.physics.press(-500.0F, f.now());
  f.tick();
  f.physics.move(-400.0F, f.now());
  EXPECT_TRUE(f.physics.dragging());
  // The pointer went 100 units, of which the first 20 are slop. That is deducted once: the next
  // move of 500 gives 580, and going back 200 gives 380.
  EXPECT_FLOAT_EQ(f.physics.offset(), 80.0F);
  f.tick();
  f.physics.move(100.0F, f.now());
  EXPECT_FLOAT_EQ(f.physics.offset(), 580.0F);
  f.tick();
  f.physics.move(-100.0F, f.now());
  EXPECT_FLOAT_EQ(f.physics.offset(), 380.0F);
  EXPECT_EQ(f.physics.indicator_alpha(), 1.0F);
  f.ticks(12);  // held still for 0.2 s: the release carries no speed
  EXPECT_FALSE(f.physics.release(-100.0F, f.now()));
  EXPECT_FALSE(f.physics.coasting());
  f.ticks(60);
  EXPECT_FLOAT_EQ(f.physics.offset(), 380.0F);
}

TEST(ScrollFling, TravelsTheDistanceOfItsDecayAndStopsInsideTheRange) {
  Finger f;
  // 20 units a frame for 15 frames: a release speed of 1200 units per second.
  EXPECT_FALSE(f.drag(-300.0F, 0.0F, 15));
  const float released_at = f.physics.offset();
  ASSERT_TRUE(f.physics.coasting());
  EXPECT_NEAR(f.physics.velocity(), 1200.0, 1e-3);
  f.tick();
  EXPECT_NEAR(f.physics.velocity(), 1200.0 * ScrollPhysics::kDecayPerFrame, 1e-3);
  const auto [low, high] = f.coast();
  EXPECT_FALSE(f.physics.coasting());
  // The whole path of a speed decaying by 0.95 a frame is v / (60 ln(1 / 0.95)); it ends once slower than
  // 10 units a second, a few units short of that.
  const double full = 1200.0 / (-std::log(ScrollPhysics::kDecayPerFrame) * 60.0);
  // ln(1 / 0.95) is about 0.0513, so the full path is about 390 units. The part not travelled
  // below 10 units a second is about 3 units, which the tolerance of 4 covers.
  EXPECT_NEAR(f.physics.offset() - released_at, full, 4.0);
  EXPECT_LT(f.physics.offset() - released_at, full);
  EXPECT_GE(low, 0.0F);
  EXPECT_LE(high, f.physics.max_offset());
}

TEST(ScrollFling, PathDoesNotDependOnTheFrameRate) {
  Finger at60;
  Finger at30;
  at60.drag(-300.0F, 0.0F, 15);
  at30.drag(-300.0F, 0.0F, 15);
  for (int i = 0; i < 30; ++i) {
    at60.ticks(2);
    // One call of two frames' length against two calls of one frame. Both must cover the same
    // distance, so the decay has to follow elapsed time and not the number of calls.
    at30.physics.advance(2.0 * kFrame);
    EXPECT_NEAR(at60.physics.offset(), at30.physics.offset(), 0.01) << "after " << (i + 1) * 2 << " frames";
  }
}

TEST(ScrollFling, PastAnEndStretchesShortlyAndSpringsBackToTheEdge) {
  struct Row {
    const char* name;
    float from;
    float to;
    float edge;
  };
  const Row rows[] = {
      {"a flick up at the end", -400.0F, 400.0F, 4000.0F},
      {"a flick down at the top", 400.0F, -400.0F, 0.0F},
  };
  for (const Row& row : rows) {
    Finger f;
    if (row.edge > 0.0F) {
      // Wheel movement has no slop and no fling, so it puts the content exactly at the end before
      // the drag starts.
      f.physics.wheel(4000.0F / ScrollPhysics::kWheelStep);
      ASSERT_FLOAT_EQ(f.physics.offset(), 4000.0F);
    }
    f.drag(row.from, row.to, 4);  // 12000 units a second, as fast as a fling goes
    const auto [low, high] = f.coast();
    EXPECT_FALSE(f.physics.coasting()) << row.name;
    // An exact comparison: the spring must finish on the edge itself, not merely close to it.
    EXPECT_EQ(f.physics.offset(), row.edge) << row.name;
    // Just one of the two terms is positive: the first for content past the end, the second for
    // content above the top.
    const float stretch = std::max(high - f.physics.max_offset(), -low);
    EXPECT_GT(stretch, 0.0F) << row.name;
    EXPECT_LE(stretch, ScrollPhysics::kMaxStretch) << row.name;
  }
}

TEST(ScrollFling, AFlingFromTheMiddleEndsAtTheEdgeItRunsInto) {
  Finger f;
  f.physics.wheel(25.0F);  // 3750, 250 short of the end
  // The drag covers 800 units less the slop, more than the 250 left, so the content is past the
  // end at the release and must spring back.
  f.drag(-400.0F, 400.0F, 8);
  const auto [low, high] = f.coast();
  EXPECT_GT(high, 4000.0F);
  EXPECT_EQ(f.physics.offset(), 4000.0F);
  EXPECT_GE(low, 3750.0F);
}

TEST(ScrollStretch, ADragPastTheTopReturnsToItWithoutSwingingPast) {
  Finger f;
  f.physics.press(0.0F, f.now());
  f.tick();
  f.physics.move(-220.0F, f.now());
  // 220 less the slop of 20 is 200, halved to 100. However far the pointer goes on, the stretch
  // stops at kMaxStretch.
  EXPECT_FLOAT_EQ(f.physics.offset(), -100.0F);
  f.tick();
  f.physics.move(-5000.0F, f.now());
  EXPECT_FLOAT_EQ(f.physics.offset(), -ScrollPhysics::kMaxStretch);
  // Held still, so the release carries no speed; the content coasts solely because it is
  // stretched.
  f.ticks(10);
  f.physics.release(-5000.0F, f.now());
  ASSERT_TRUE(f.physics.coasting());
  const auto [low, high] = f.coast(120);
  EXPECT_EQ(f.physics.offset(), 0.0F);
  // The highest offset passed is still not above 0, so the spring comes to rest without swinging
  // into the list.
  EXPECT_LE(high, 0.0F);
  EXPECT_FALSE(f.physics.coasting());
}

TEST(ScrollStretch, ADragStartedOnStretchedContentGoesOnWithoutAJump) {
  Finger f;
  f.physics.press(0.0F, f.now());
  f.tick();
  f.physics.move(-220.0F, f.now());
  f.ticks(10);
  f.physics.release(-220.0F, f.now());
  // Three frames of spring-back leave the content partly stretched, which is the state the second
  // press has to catch.
  f.ticks(3);
  const float caught = f.physics.offset();
  ASSERT_LT(caught, 0.0F);
  f.physics.press(0.0F, f.now());
  EXPECT_FALSE(f.physics.coasting());
  f.tick();
  f.physics.move(30.0F, f.now());
  // 10 units past the slop, upwards, at half pace while still stretched.
  EXPECT_FLOAT_EQ(f.physics.offset(), caught + 5.0F);
}

TEST(ScrollGesture, APressOnMovingContentStopsItAndIsNoTap) {
  Finger f;
  f.drag(-300.0F, 0.0F, 15);
  f.ticks(5);
  ASSERT_TRUE(f.physics.coasting());
  const float caught = f.physics.offset();
  f.physics.press(100.0F, f.now());
  f.ticks(5);
  EXPECT_FLOAT_EQ(f.physics.offset(), caught);
  // The pointer did not move between press and release, which on resting content would be a tap;
  // catching a fling must not select the row beneath.
  EXPECT_FALSE(f.physics.release(100.0F, f.now()));
  f.ticks(30);
  EXPECT_FLOAT_EQ(f.physics.offset(), caught);
}

TEST(ScrollWheel, MovesByWholeStepsInsideTheRange) {
  struct Row {
    const char* name;
    std::vector<float> notches;
    float offset;
  };
  // Steps take effect at once, without a frame running, and are clamped to the range: 100 notches
  // would be 15000 units but stop at 4000. The wheel does not stretch the content.
  const Row rows[] = {
      {"two notches down", {2.0F}, 2.0F * ScrollPhysics::kWheelStep},
      {"down then up", {3.0F, -1.0F}, 2.0F * ScrollPhysics::kWheelStep},
      {"up at the top stays", {-5.0F}, 0.0F},
      {"far down stops at the end", {100.0F}, 4000.0F},
      {"a touchpad's fraction", {0.5F}, 0.5F * ScrollPhysics::kWheelStep},
  };
  for (const Row& row : rows) {
    Finger f;
    for (float n : row.notches) {
      f.physics.wheel(n);
    }
    EXPECT_FLOAT_EQ(f.physics.offset(), row.offset) << row.name;
    EXPECT_FALSE(f.physics.coasting()) << row.name;
  }
}

TEST(ScrollWheel, StopsAFling) {
  Finger f;
  f.drag(-300.0F, 0.0F, 15);
  f.tick();
  const float at = f.physics.offset();
  f.physics.wheel(1.0F);
  EXPECT_FALSE(f.physics.coasting());
  f.ticks(10);
  EXPECT_FLOAT_EQ(f.physics.offset(), at + ScrollPhysics::kWheelStep);
}

TEST(ScrollExtent, ContentShorterThanTheViewportNeverMovesNorShowsTheIndicator) {
  Finger f;
  // Content of 600 in a viewport of 1000 leaves a maximum offset of 0, so wheel and drag alike
  // must come back to 0.
  f.physics.set_extent(1000.0F, 600.0F);
  f.physics.wheel(3.0F);
  EXPECT_EQ(f.physics.offset(), 0.0F);
  EXPECT_EQ(f.physics.indicator_alpha(), 0.0F);
  f.drag(0.0F, 300.0F, 10);
  f.coast();
  EXPECT_EQ(f.physics.offset(), 0.0F);
}

TEST(ScrollExtent, ShrinkingContentKeepsTheOffsetInsideTheNewRange) {
  Finger f;
  // 20 notches reach 3000. With the new extent the maximum is 2000 - 1000 = 1000, and the offset
  // is brought there at once, without a spring.
  f.physics.wheel(20.0F);
  f.physics.set_extent(1000.0F, 2000.0F);
  EXPECT_EQ(f.physics.offset(), 1000.0F);
  f.physics.reset();
  EXPECT_EQ(f.physics.offset(), 0.0F);
}

TEST(ScrollIndicator, ShowsWhileMovingThenHoldsAndFades) {
  Finger f;
  EXPECT_EQ(f.physics.indicator_alpha(), 0.0F);
  EXPECT_FALSE(f.physics.animating());
  f.physics.wheel(1.0F);
  EXPECT_EQ(f.physics.indicator_alpha(), 1.0F);
  f.ticks(24);  // 0.4 s: the hold ends
  EXPECT_EQ(f.physics.indicator_alpha(), 1.0F);
  f.ticks(6);  // 0.1 s of the 0.25 s fade
  // 0.1 s of 0.25 s is 40 percent of the fade, leaving 0.6. The nine frames that follow add the
  // other 0.15 s.
  EXPECT_NEAR(f.physics.indicator_alpha(), 0.6F, 1e-4);
  EXPECT_TRUE(f.physics.animating());
  f.ticks(9);
  EXPECT_EQ(f.physics.indicator_alpha(), 0.0F);
  // Once the fade is over nothing asks for further frames, though animating() had to stay true
  // until then for the fade to be drawn.
  EXPECT_FALSE(f.physics.animating());
}

}  // namespace
