#include "engine/tween/tween.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/clock.hpp"
#include "engine/scene/node.hpp"

namespace {

using engine::Vec3;

// Drives a runner with a manual clock frame by frame, as the frame loop does.
struct TweenClock {
  engine::ManualClock clock{60};
  engine::TweenRunner runner;
  TweenClock() { frame(); }
  void frame() {
    const double t = clock.start_frame();
    runner.set_frame_time(t);
    runner.advance(t);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      frame();
    }
  }
  std::int64_t now() const { return clock.frame(); }
};

TEST(TweenTiming, StepRunsInTheFirstFrameWhoseElapsedTimeReachesIt) {
  struct Row {
    const char* name;
    int start_frame;
    double at;
    std::int64_t expected_frame;
  };
  const Row rows[] = {
      {"1.5 s from frame 0", 0, 1.5, 90},
      {"1.5 s from frame 10", 10, 1.5, 100},
      {"0.2 s from frame 7", 7, 0.2, 19},
      {"5 s from frame 0", 0, 5.0, 300},
      {"1.0 s from frame 33", 33, 1.0, 93},
      {"0.25 s, not a whole frame count", 0, 0.25, 15},
      {"0.17 s rounds up to the next frame", 0, 0.17, 11},
  };
  for (const auto& row : rows) {
    TweenClock tc;
    tc.frames(row.start_frame);
    std::int64_t ran_at = -1;
    tc.runner.sequence(nullptr).append_interval(row.at).append_callback([&] { ran_at = tc.now(); });
    tc.frames(static_cast<int>(row.expected_frame - row.start_frame) + 5);
    EXPECT_EQ(ran_at, row.expected_frame) << row.name;
  }
}

TEST(TweenTiming, TweenStartedInAFrameFirstAdvancesInTheNext) {
  TweenClock tc;
  auto node = engine::Node::create("n");
  tc.runner.play(engine::tween::move_to(node, {60, 0, 0}, 1.0));
  EXPECT_EQ(node->position().x, 0.0F);
  tc.frame();
  EXPECT_GT(node->position().x, 0.0F);
}

TEST(TweenValues, FinishedTweenWritesItsExactEndValue) {
  TweenClock tc;
  auto node = engine::Node::create("n");
  node->set_position({0.1F, 0.3F, 0.7F});
  tc.runner.play(engine::tween::move_to(node, {1080.0F / 7.0F, -0.1F, 3.3F}, 0.3));
  tc.runner.play(engine::tween::scale_to(node, {0.75F, 0.75F, 0.75F}, 0.17));
  tc.frames(30);
  EXPECT_EQ(node->position(), (Vec3{1080.0F / 7.0F, -0.1F, 3.3F}));
  EXPECT_EQ(node->scale(), (Vec3{0.75F, 0.75F, 0.75F}));
  EXPECT_EQ(tc.runner.running(), 0U);
}

TEST(TweenValues, RelativeMovesAddUp) {
  TweenClock tc;
  auto node = engine::Node::create("page");
  node->set_position({1080, 0, 0});
  tc.runner.play(engine::tween::move_by(node, {-1080, 0, 0}, 0.25));
  tc.frames(5);
  // A second move started while the first runs: both displacements land in full.
  tc.runner.play(engine::tween::move_by(node, {1080, 0, 0}, 0.25));
  tc.runner.play(engine::tween::move_by(node, {1080, 0, 0}, 0.25));
  tc.frames(30);
  EXPECT_EQ(node->position().x, 2160.0F);
}

TEST(TweenValues, DefaultEasingIsOutQuadAndLinearIsLinear) {
  TweenClock tc;
  auto eased = engine::Node::create("a");
  auto linear = engine::Node::create("b");
  tc.runner.play(engine::tween::move_to(eased, {100, 0, 0}, 1.0));
  auto t = engine::tween::move_to(linear, {100, 0, 0}, 1.0);
  t->set_ease(engine::Ease::linear);
  tc.runner.play(std::move(t));
  tc.frames(30);
  EXPECT_NEAR(linear->position().x, 50.0F, 1e-3);
  EXPECT_NEAR(eased->position().x, 75.0F, 1e-3);
}

TEST(TweenValues, ZeroDurationTweenOnItsOwnWritesAtOnce) {
  TweenClock tc;
  float alpha = 1.0F;
  auto node = engine::Node::create("label");
  tc.runner.play(engine::tween::float_to(node, [&] { return alpha; }, [&](float a) { alpha = a; }, 0.0F, 0.0));
  EXPECT_EQ(alpha, 0.0F);
}

TEST(TweenSequences, PartsRunOneAfterAnotherAndLaterPartsStartFromEarlierEnds) {
  TweenClock tc;
  auto icon = engine::Node::create("icon");
  icon->set_position({5, -300, 0});
  float alpha = 0.0F;
  tc.runner.sequence(icon)
      .append(engine::tween::move_y_to(icon, 400, 1.0))
      .append(engine::tween::float_to(icon, [&] { return alpha; }, [&](float a) { alpha = a; }, 1.0F, 1.0));
  tc.frames(60);
  EXPECT_EQ(icon->position(), (Vec3{5, 400, 0}));
  EXPECT_EQ(alpha, 0.0F);
  tc.frames(30);
  EXPECT_GT(alpha, 0.0F);
  EXPECT_LT(alpha, 1.0F);
  tc.frames(30);
  EXPECT_EQ(alpha, 1.0F);
}

TEST(TweenSequences, EndlessLoopWithSequenceEasingRepeatsEveryPeriod) {
  TweenClock tc;
  auto effect = engine::Node::create("effect");
  tc.runner.sequence(effect)
      .append(engine::tween::scale_to(effect, {1.5F, 1.5F, 1.5F}, 1.5))
      .append(engine::tween::scale_to(effect, {1, 1, 1}, 0.0))
      .set_ease(engine::Ease::linear)
      .set_loops(-1);
  tc.frames(89);
  const float before_wrap = effect->scale().x;
  EXPECT_GT(before_wrap, 1.45F);
  tc.frame();  // 1.5 s: the loop ends on the zero-time reset
  EXPECT_EQ(effect->scale().x, 1.0F);
  tc.frames(89);
  EXPECT_FLOAT_EQ(effect->scale().x, before_wrap);
  tc.frames(900);
  EXPECT_EQ(tc.runner.running(), 1U);
}

TEST(TweenSequences, DestroyedTargetEndsItsTweensSilently) {
  TweenClock tc;
  auto node = engine::Node::create("gone");
  bool stepped = false;
  tc.runner.play(engine::tween::move_by(node, {1, 0, 0}, 1.0));
  tc.runner.sequence(node).append_interval(0.5).append_callback([&] { stepped = true; });
  node.reset();
  tc.frames(60);
  EXPECT_FALSE(stepped);
  EXPECT_EQ(tc.runner.running(), 0U);
}

TEST(TweenSequences, StepMayStartANewSequenceThatAdvancesFromTheNextFrame) {
  TweenClock tc;
  std::int64_t inner_ran = -1;
  tc.runner.sequence(nullptr).append_interval(0.5).append_callback([&] {
    tc.runner.sequence(nullptr).append_interval(0.2).append_callback([&] { inner_ran = tc.now(); });
  });
  tc.frames(60);
  EXPECT_EQ(inner_ran, 42);
}

TEST(TextTween, ShowsTheFirstCeilPTimesLenCharactersOfTheTarget) {
  struct Row {
    const char* from;
    const char* to;
    float p;
    const char* expected;
  };
  const Row rows[] = {
      {"0.00kb/s", "12.50kb/s", 0.0F, "0.00kb/s"},
      {"0.00kb/s", "12.50kb/s", 0.1F, "1.00kb/s"},
      {"0.00kb/s", "12.50kb/s", 0.5F, "12.50b/s"},
      {"abcdefgh", "ABCDEFGH", 0.5F, "ABCDefgh"},
      {"abcdefgh", "ABCDEFGH", 0.51F, "ABCDEfgh"},
      {"long old text", "new", 0.34F, "neng old text"},
      {"x", "ABCDEFGH", 0.25F, "AB"},
      {"", "", 0.5F, ""},
      // Characters, never bytes: each Chinese character is three bytes.
      {"abcd", "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE5\xB9\x95", 0.5F, "\xE4\xB8\xAD\xE6\x96\x87" "cd"},
      {"\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97", "abc", 0.34F, "ab\xE5\xAD\x97"},
      {"old", "new", 1.0F, "new"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(engine::tween::text_at(row.from, row.to, row.p), row.expected) << row.from << " -> " << row.to << " at " << row.p;
  }
}

TEST(TextTween, NewestOfTwoTweensOnOneLabelWins) {
  TweenClock tc;
  auto node = engine::Node::create("label");
  std::string text = "0.00kb/s";
  auto get = [&] { return text; };
  auto set = [&](const std::string& t) { text = t; };
  tc.runner.play(engine::tween::text_to(node, get, set, "1.00kb/s", 1.0));
  tc.frames(10);
  tc.runner.play(engine::tween::text_to(node, get, set, "2.00kb/s", 1.0));
  tc.frames(70);
  EXPECT_EQ(text, "2.00kb/s");
}

}  // namespace
