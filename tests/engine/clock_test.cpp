/*
 * Checks that the manual clock takes each frame's time from the frame count, so rounding cannot
 * build up, and turns seconds into whole frames.
 */
#include "engine/core/clock.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ManualClock, FrameTimesAreCountedNotSummed) {
  engine::ManualClock clock(60);
  EXPECT_EQ(clock.start_frame(), 0.0);
  for (int i = 1; i < 300; ++i) {
    clock.start_frame();
  }
  // The 301st call starts frame 300, and 300 / 60 is exactly 5.
  EXPECT_EQ(clock.start_frame(), 5.0);
}

TEST(ManualClock, AdvanceRunsCeilOfSecondsTimesRate) {
  struct Row {
    int fps;
    double seconds;
    std::int64_t frames;
  };
  // A part of a frame counts as a whole one: 0.25 s at 30 fps is 7.5 frames, so 8.
  const Row rows[] = {{60, 1.5, 90}, {60, 5.0, 300}, {60, 0.001, 1}, {30, 0.25, 8}, {60, 0.0, 0}, {60, 0.2, 12}};
  for (const auto& row : rows) {
    engine::ManualClock clock(row.fps);
    EXPECT_EQ(clock.frames_for(row.seconds), row.frames) << row.fps << " fps, " << row.seconds << " s";
  }
}

}  // namespace
