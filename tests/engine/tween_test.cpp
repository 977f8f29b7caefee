/*
 * Steps tween runners by hand and checks when their steps run, what values they write, what a kill
 * or a destroyed target ends, and when they next need a frame. A frame sets the runner's time and
 * then advances it, in that order, so tweens started from a callback count from the frame being
 * run. Those started between frames count from the last frame's time. The wake-up tests run a
 * runner just at the times next_due gives and hold it to the texts that frames in between would
 * show.
 */
#include "engine/tween/tween.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/clock.hpp"
#include "engine/scene/node.hpp"
#include "engine/ui/widgets.hpp"

namespace {

using engine::Vec3;

// Drives a runner with a manual clock frame by frame, as the frame loop does.
struct TweenClock {
  engine::ManualClock clock{60};
  engine::TweenRunner runner;
  // Runs the frame that the tests count as 0, so the runner has a frame time before the first
  // tween starts.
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
  // The number of the last frame run, not seconds: 0 right after construction.
  std::int64_t now() const { return clock.frame(); }
};

TEST(TweenTiming, StepRunsInTheFirstFrameWhoseElapsedTimeReachesIt) {
  struct Row {
    const char* name;
    int start_frame;
    double at;
    std::int64_t expected_frame;
  };
  // The expected frame is the start frame plus the seconds times 60, rounded up. 0.2 s from frame
  // 7 is 12 frames, so 19; 0.17 s is 10.2 frames, so 11.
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
    tc.runner.sequence().append_interval(row.at).append_callback([&] { ran_at = tc.now(); });
    // Runs five frames past the expected one, so a step that comes slightly late is reported with
    // its frame rather than as -1, which means it did not run.
    tc.frames(static_cast<int>(row.expected_frame - row.start_frame) + 5);
    EXPECT_EQ(ran_at, row.expected_frame) << row.name;
  }
}

TEST(TweenTiming, TweenStartedInAFrameFirstAdvancesInTheNext) {
  TweenClock tc;
  auto node = engine::Node::create("n");
  tc.runner.play(engine::tween::move_to(*node, {60, 0, 0}, 1.0));
  EXPECT_EQ(node->position().x, 0.0F);
  tc.frame();
  EXPECT_GT(node->position().x, 0.0F);
}

TEST(TweenValues, FinishedTweenWritesItsExactEndValue) {
  TweenClock tc;
  auto node = engine::Node::create("n");
  node->set_position({0.1F, 0.3F, 0.7F});
  auto& image = node->add_component<engine::Image>();
  image.set_fill_amount(0.3F);
  auto label_node = engine::Node::create("label");
  auto& label = label_node->add_component<engine::Label>();
  label.set_text("0.00kb/s");
  // Ends such as 1080/7 and 1/3 have no exact float, and 0.17 s and 0.23 s end between two frames.
  // The checks below compare without tolerance, so the last write must be the given end itself,
  // not a start plus a rounded difference.
  tc.runner.play(engine::tween::move_to(*node, {1080.0F / 7.0F, -0.1F, 3.3F}, 0.3));
  tc.runner.play(engine::tween::scale_to(*node, Vec3::all(0.75F), 0.17));
  tc.runner.play(engine::tween::fade(image, 0.7F, 0.23, engine::Ease::in_out_back));
  tc.runner.play(engine::tween::fill_to(image, 1.0F / 3.0F, 0.3, engine::Ease::out_sine));
  tc.runner.play(engine::tween::fade(label, 0.1F, 0.17, engine::Ease::linear));
  // The literal is split because a hex escape takes in all hex digits that follow: unsplit, "12"
  // would become part of the last byte's escape.
  tc.runner.play(engine::tween::text_to(label, "\xE4\xB8\xAD" "12.5", 0.2));
  tc.frames(30);
  EXPECT_EQ(node->position(), (Vec3{1080.0F / 7.0F, -0.1F, 3.3F}));
  EXPECT_EQ(node->scale(), Vec3::all(0.75F));
  EXPECT_EQ(image.alpha(), 0.7F);
  EXPECT_EQ(image.fill_amount(), 1.0F / 3.0F);
  EXPECT_EQ(label.alpha(), 0.1F);
  EXPECT_EQ(label.text(), "\xE4\xB8\xAD" "12.5");
  EXPECT_EQ(tc.runner.running(), 0U);
}

TEST(TweenValues, RelativeMovesAddUp) {
  TweenClock tc;
  auto node = engine::Node::create("page");
  node->set_position({1080, 0, 0});
  tc.runner.play(engine::tween::move_by(*node, {-1080, 0, 0}, 0.25));
  tc.frames(5);
  // A second move started while the first runs: both displacements land in full.
  tc.runner.play(engine::tween::move_by(*node, {1080, 0, 0}, 0.25));
  // The first move has run 5 of its 15 frames. Moves by a distance must add their share to the
  // current position, as writing absolute positions would make them overwrite one another: 1080 -
  // 1080 + 1080 + 1080 = 2160.
  tc.runner.play(engine::tween::move_by(*node, {1080, 0, 0}, 0.25));
  tc.frames(30);
  EXPECT_EQ(node->position().x, 2160.0F);
}

TEST(TweenValues, DefaultEasingIsOutQuadAndLinearIsLinear) {
  TweenClock tc;
  auto eased = engine::Node::create("a");
  auto linear = engine::Node::create("b");
  tc.runner.play(engine::tween::move_to(*eased, {100, 0, 0}, 1.0));
  tc.runner.play(engine::tween::move_to(*linear, {100, 0, 0}, 1.0, engine::Ease::linear));
  // Half of the second. Linear gives 50, and out_quad gives 1 - (1 - 0.5)^2 = 0.75 of the way, so
  // 75.
  tc.frames(30);
  EXPECT_NEAR(linear->position().x, 50.0F, 1e-3);
  EXPECT_NEAR(eased->position().x, 75.0F, 1e-3);
}

TEST(TweenValues, ZeroDurationTweenOnItsOwnWritesAtOnce) {
  TweenClock tc;
  auto node = engine::Node::create("label");
  auto& label = node->add_component<engine::Label>();
  // No frame runs between this call and the check, so the value has to be written inside play
  // itself.
  tc.runner.play(engine::tween::fade(label, 0.0F, 0.0));
  EXPECT_EQ(label.alpha(), 0.0F);
}

TEST(TweenSequences, PartsRunOneAfterAnotherAndLaterPartsStartFromEarlierEnds) {
  TweenClock tc;
  auto icon = engine::Node::create("icon");
  icon->set_position({5, -300, 0});
  auto& name = icon->add_component<engine::Label>();
  name.set_alpha(0.0F);
  tc.runner.sequence(*icon)
      .append(engine::tween::move_y_to(*icon, 400, 1.0))
      .append(engine::tween::fade(name, 1.0F, 1.0));
  // Exactly 1.0 s, the border between the two parts: the move has written its end and the fade
  // stands at its start. Moving y alone leaves x at 5. The fade is halfway at 90 frames and done
  // at 120.
  tc.frames(60);
  EXPECT_EQ(icon->position(), (Vec3{5, 400, 0}));
  EXPECT_EQ(name.alpha(), 0.0F);
  tc.frames(30);
  EXPECT_GT(name.alpha(), 0.0F);
  EXPECT_LT(name.alpha(), 1.0F);
  tc.frames(30);
  EXPECT_EQ(name.alpha(), 1.0F);
}

TEST(TweenSequences, EndlessLoopWithSequenceEasingRepeatsEveryPeriod) {
  TweenClock tc;
  auto effect = engine::Node::create("effect");
  // The second part takes no time and puts the scale back, so the period is 1.5 s, or 90 frames. A
  // loop count of -1 means endless, which is why the sequence still runs after ten more periods.
  tc.runner.sequence(*effect)
      .append(engine::tween::scale_to(*effect, Vec3::all(1.5F), 1.5))
      .append(engine::tween::scale_to(*effect, Vec3::all(1.0F), 0.0))
      .set_ease(engine::Ease::linear)
      .set_loops(-1);
  tc.frames(89);
  const float before_wrap = effect->scale().x;
  EXPECT_GT(before_wrap, 1.45F);
  tc.frame();  // 1.5 s: the loop ends on the zero-time reset
  EXPECT_EQ(effect->scale().x, 1.0F);
  // The same 89 frames into the next period must give the same scale, so the wrap may neither lose
  // nor gain time.
  tc.frames(89);
  EXPECT_FLOAT_EQ(effect->scale().x, before_wrap);
  tc.frames(900);
  EXPECT_EQ(tc.runner.running(), 1U);
}

// A glow stepped at 30 a second on a 60 frame loop: every other frame moves it, to the value the unstepped
// timeline has at that moment, and in between it asks for no frame.
TEST(TweenSequences, AFrameSteppedLoopMovesOnlyOnItsStepsAndAsksForFramesOnlyThen) {
  TweenClock tc;
  auto effect = engine::Node::create("effect");
  tc.runner.sequence(*effect)
      .append(engine::tween::scale_to(*effect, Vec3::all(1.5F), 1.5, engine::Ease::linear))
      .append(engine::tween::scale_to(*effect, Vec3::all(1.0F), 0.0))
      .set_ease(engine::Ease::linear)
      .set_loops(-1)
      .set_frame_step(1.0 / 30.0);
  for (int frame = 1; frame <= 100; ++frame) {
    const float before = effect->scale().x;
    tc.frame();
    // Two frames make one step of 1/30 s, and 45 steps make the 1.5 s loop. Frame 51 lies in step
    // 25, at 0.833 s, so the scale is 1 + 0.5 * 0.833 / 1.5 = 1.278. Frame 90 is step 45, which
    // wraps to 0 and scale 1.
    const double stepped_seconds = static_cast<double>((frame / 2) % 45) / 30.0;
    EXPECT_NEAR(effect->scale().x, 1.0 + 0.5 * stepped_seconds / 1.5, 1e-5) << "frame " << frame;
    if (frame % 2 == 1) {
      EXPECT_EQ(effect->scale().x, before) << "frame " << frame << " lies between two steps";
    }
    // Starts as true so that the check below proves next_due writes the flag and does not leave
    // the caller's value.
    bool animating = true;
    const double due = tc.runner.next_due(animating);
    EXPECT_FALSE(animating) << "frame " << frame;
    // The next whole step after the current one: after frame 50 or 51 that is step 26, at 0.867 s.
    EXPECT_NEAR(due, static_cast<double>(frame / 2 + 1) / 30.0, 1e-6) << "frame " << frame;
  }
}

TEST(TweenSequences, ALoopedWholeTurnSpinsOnAndEveryTurnLooksTheSame) {
  TweenClock tc;
  auto dial = engine::Node::create("dial");
  engine::Image& image = dial->add_component<engine::Image>();
  // The end is 360 but the image keeps its angle modulo a turn, so it reads 0 at frame 60. Frame
  // 75 is a quarter into the second turn and reads 90 again.
  tc.runner.sequence(*dial)
      .append(engine::tween::turn_to(image, 360.0F, 1.0, engine::Ease::linear))
      .set_loops(-1);
  tc.frames(15);
  EXPECT_FLOAT_EQ(image.rotation(), 90.0F) << "a quarter of the second: a quarter turn anticlockwise";
  tc.frames(45);
  EXPECT_EQ(image.rotation(), 0.0F) << "a whole turn ends where it began";
  tc.frames(15);
  EXPECT_FLOAT_EQ(image.rotation(), 90.0F) << "the second turn starts from 0 again, not from 360";
}

TEST(ImageRotation, IsKeptModuloAWholeTurn) {
  auto node = engine::Node::create("dial");
  engine::Image& image = node->add_component<engine::Image>();
  struct Row {
    float set;
    float kept;
  } rows[] = {{45, 45}, {360, 0}, {450, 90}, {-90, 270}, {-720, 0}, {-1e-6F, 0}};
  for (const Row& row : rows) {
    image.set_rotation(row.set);
    EXPECT_FLOAT_EQ(image.rotation(), row.kept) << row.set;
    EXPECT_LT(image.rotation(), 360.0F) << row.set;
  }
}

TEST(TweenSequences, DestroyedTargetEndsItsTweensSilently) {
  TweenClock tc;
  auto node = engine::Node::create("gone");
  bool stepped = false;
  auto& image = node->add_component<engine::Image>();
  tc.runner.play(engine::tween::move_by(*node, {1, 0, 0}, 1.0));
  tc.runner.play(engine::tween::fade(image, 0.0F, 1.0));
  tc.runner.sequence(*node).append_interval(0.5).append_callback([&] { stepped = true; });
  // Drops the node while three tweens refer to it, two of them to the node or its image directly.
  // The runner must not keep it alive or write to it afterwards. Had the sequence survived, its
  // callback would run at 0.5 s, frame 30.
  node.reset();
  tc.frames(60);
  EXPECT_FALSE(stepped);
  EXPECT_EQ(tc.runner.running(), 0U);
}

TEST(TweenSequences, StepMayStartANewSequenceThatAdvancesFromTheNextFrame) {
  TweenClock tc;
  std::int64_t inner_ran = -1;
  // The outer callback runs in frame 30 and adds a sequence while the runner is in the middle of
  // advancing. The new one counts from that frame's time: 30 + 12 = 42.
  tc.runner.sequence().append_interval(0.5).append_callback([&] {
    tc.runner.sequence().append_interval(0.2).append_callback([&] { inner_ran = tc.now(); });
  });
  tc.frames(60);
  EXPECT_EQ(inner_ran, 42);
}

TEST(TweenKill, KillEndsTheOwnersSequencesWhereTheyStandAndLeavesTheRest) {
  TweenClock tc;
  auto page = engine::Node::create("page");
  auto other = engine::Node::create("other");
  page->set_position({1080, 0, 0});
  bool page_stepped = false;
  bool other_stepped = false;
  tc.runner.sequence(*page).append(engine::tween::move_by(*page, {-1080, 0, 0}, 0.25)).append_callback([&] {
    page_stepped = true;
  });
  tc.runner.sequence(*other).append(engine::tween::move_by(*other, {100, 0, 0}, 0.25)).append_callback([&] {
    other_stepped = true;
  });
  tc.frames(6);
  // 6 of the move's 15 frames have run. The two assertions make sure that the kill comes in the
  // middle of the move, or the test would prove nothing.
  const float stopped_at = page->position().x;
  ASSERT_GT(stopped_at, 0.0F);
  ASSERT_LT(stopped_at, 1080.0F);

  // Ends what was started with this node as its owner. The other node's sequence is untouched and
  // runs to its end, callback included.
  tc.runner.kill(*page);
  EXPECT_EQ(tc.runner.running(), 1U) << "killed at once, not at the next advance";
  // A new move started in the frame of the kill is the only one left on the page: it lands exactly.
  page->set_position({1080, 0, 0});
  // Moves by a distance add up, so anything left of the killed move would carry the page past 0.
  // Landing on exactly 0 shows that none of it remained.
  tc.runner.sequence(*page).append(engine::tween::move_by(*page, {-1080, 0, 0}, 0.25));
  tc.frames(30);
  EXPECT_EQ(page->position().x, 0.0F);
  EXPECT_FALSE(page_stepped) << "a killed sequence runs none of its steps";
  EXPECT_EQ(other->position().x, 100.0F);
  EXPECT_TRUE(other_stepped);
  EXPECT_EQ(tc.runner.running(), 0U);
}

TEST(TweenKill, AStepMayKillItsOwnSequenceOrOneDueLaterInTheSameFrame) {
  TweenClock tc;
  auto target = engine::Node::create("target");
  auto self = engine::Node::create("self");
  std::vector<std::string> ran;
  // This sequence and the target's are both due at 0.5 s, in frame 30, and this one was started
  // first. The target's callback must be dropped although its time has come within the same
  // advance.
  tc.runner.sequence().append_interval(0.5).append_callback([&] {
    ran.emplace_back("killer");
    tc.runner.kill(*target);
  });
  tc.runner.sequence(*target).append_interval(0.5).append_callback([&] { ran.emplace_back("same frame, later"); });
  // Kills itself at 0.2 s, in frame 12, from inside its own callback. The callback after it is due
  // at the same moment and must not run, so the runner has to notice the kill between two steps.
  tc.runner.sequence(*self)
      .append_interval(0.2)
      .append_callback([&] {
        ran.emplace_back("self");
        tc.runner.kill(*self);
      })
      .append_callback([&] { ran.emplace_back("after self"); });
  tc.frames(60);
  EXPECT_EQ(ran, (std::vector<std::string>{"self", "killer"}));
  EXPECT_EQ(tc.runner.running(), 0U);
}

TEST(TextTween, ShowsTheFirstCeilPTimesLenCharactersOfTheTarget) {
  struct Row {
    const char* from;
    const char* to;
    float p;
    const char* expected;
  };
  // The first ceil(p * length of the target) characters come from the target and the rest from the
  // old text at the same position. "12.50kb/s" has 9 characters: at 0.5 that is ceil(4.5) = 5, so
  // "12.50" and then "b/s", the old text from its sixth character on. For "new" at 0.34,
  // ceil(1.02) = 2 gives "ne" followed by "ng old text".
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
  auto& label = node->add_component<engine::Label>();
  label.set_text("0.00kb/s");
  tc.runner.play(engine::tween::text_to(label, "1.00kb/s", 1.0));
  tc.frames(10);
  tc.runner.play(engine::tween::text_to(label, "2.00kb/s", 1.0));
  // The older tween ends at frame 60 and the newer at frame 70, ten frames before the check. The
  // older one's final write must not be what stays on the label.
  tc.frames(70);
  EXPECT_EQ(label.text(), "2.00kb/s");
}

// A label whose text is tweened on two runners alike: `every` advances in every frame of the manual clock,
// `woken` only in the frames its next_due asks for, as the frame loop runs them.
struct WokenLabels {
  engine::ManualClock clock;
  engine::TweenRunner every;
  engine::TweenRunner woken;
  std::shared_ptr<engine::Node> every_node = engine::Node::create("every");
  std::shared_ptr<engine::Node> woken_node = engine::Node::create("woken");
  // References into components that the nodes own, so the nodes are declared first and have to
  // live as long as the labels.
  engine::Label& every_label = every_node->add_component<engine::Label>();
  engine::Label& woken_label = woken_node->add_component<engine::Label>();
  // Zero makes the first frame run on both runners. From then on the value comes from next_due.
  double due = 0.0;
  int woken_frames = 0;
  int text_changes = 0;

  explicit WokenLabels(int fps) : clock(fps) {}
  // Tweens were started in the frame that ran last: what is due is asked again, as the loop asks after it.
  void started() {
    bool animating = false;
    due = woken.next_due(animating);
    // A runner that is animating wants the very next frame, and the time next_due returns does not
    // say so. A due time that has already come lets the next frame through.
    if (animating) {
      due = woken.frame_time();
    }
  }
  // Runs one frame of the clock; answers whether `woken` ran in it.
  bool frame() {
    const double t = clock.start_frame();
    const std::string before = every_label.text();
    every.set_frame_time(t);
    every.advance(t);
    // Counted on the runner that advances in all frames, so it is the number of texts a viewer
    // should see, whether or not the other runner woke for them.
    text_changes += every_label.text() != before ? 1 : 0;
    // A skipped frame does not even set the time on `woken`, so its next advance jumps straight
    // from one wake to the next, as after a sleep.
    if (t < due) {
      return false;
    }
    woken.set_frame_time(t);
    woken.advance(t);
    ++woken_frames;
    bool animating = false;
    due = woken.next_due(animating);
    if (animating) {
      due = t;
    }
    return true;
  }
};

using StartTweens = std::function<void(engine::TweenRunner&, engine::Label&)>;

StartTweens play_text(std::string to, double seconds, engine::Ease ease) {
  // Captures by copy, because the function is kept in a table and called twice, once for each
  // runner.
  return [=](engine::TweenRunner& runner, engine::Label& label) {
    runner.play(engine::tween::text_to(label, to, seconds, ease));
  };
}

// The rule the loop sleeps by: a frame that next_due lets pass would have written the text already shown,
// so a loop that runs only the frames asked for shows in each frame what one running every frame shows.
TEST(TweenWakeUps, AFrameLeftOutWouldHaveWrittenTheTextAlreadyShown) {
  using engine::Ease;
  struct Row {
    const char* name;
    const char* from;
    StartTweens start;
    int fps;
    // At most this many frames run for the text that do not change it (a part beginning or ending).
    int quiet_frames;
  };
  const Row rows[] = {
      {"a rate, the default easing", "0.00kb/s", play_text("12.34kb/s", 1.0, engine::kDefaultEase), 60, 2},
      {"a rate moving two digits", "12.34kb/s", play_text("12.56kb/s", 1.0, engine::kDefaultEase), 60, 2},
      {"to a longer text, linear", "9.99kb/s", play_text("1234.56kb/s", 1.0, Ease::linear), 60, 2},
      {"to a shorter text, whose last step drops the old tail", "long old text", play_text("new", 0.7, Ease::in_out_cubic), 60, 2},
      {"to the same text", "5.00kb/s", play_text("5.00kb/s", 1.0, Ease::out_quad), 60, 2},
      {"to an empty text", "abc", play_text("", 0.5, Ease::in_sine), 60, 2},
      {"from an empty text", "", play_text("ABCDEFGH", 1.0, Ease::in_quad), 60, 2},
      {"characters of several bytes", "abcd", play_text("\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE5\xB9\x95", 1.0, Ease::out_sine), 60, 2},
      {"in_out_sine over 3 s", "0", play_text("0123456789abcdefghij", 3.0, Ease::in_out_sine), 60, 2},
      {"out_cubic at 144 frames a second", "0.00kb/s", play_text("98.76kb/s", 1.0, Ease::out_cubic), 144, 2},
      {"in_cubic at 1000 frames a second", "0.00kb/s", play_text("98.76kb/s", 1.0, Ease::in_cubic), 1000, 2},
      {"in_out_quad at 24 frames a second", "0.00kb/s", play_text("98.76kb/s", 1.0, Ease::in_out_quad), 24, 2},
      {"a newer tween on the same label, older first",
       "0.00kb/s",
       [](engine::TweenRunner& runner, engine::Label& label) {
         // Between 0.4 s and 1.0 s both tweens write to the label, and the runner has to find the
         // wakes of the two together. The newer one ends at 1.4 s.
         runner.play(engine::tween::text_to(label, "11.11kb/s", 1.0));
         runner.sequence().append_interval(0.4).append_callback(
             [&runner, &label] { runner.play(engine::tween::text_to(label, "22.22kb/s", 1.0)); });
       },
       60, 5},
      {"two parts and a step between, looped three times under a linear sequence easing",
       "a",
       [](engine::TweenRunner& runner, engine::Label& label) {
         // One round takes 0.5 + 0.25 + 0.3 = 1.05 s. The borders between parts may each cost a
         // frame that changes no text, so this row allows 15 quiet frames, five for each of the
         // three rounds.
         runner.sequence(label.node())
             .append(engine::tween::text_to(label, "bbbb", 0.5, Ease::linear))
             .append_interval(0.25)
             .append_callback([] {})
             .append(engine::tween::text_to(label, "cc", 0.3))
             .set_ease(Ease::linear)
             .set_loops(3);
       },
       60, 15},
      {"a sequence easing that rises", "0.00kb/s",
       [](engine::TweenRunner& runner, engine::Label& label) {
         runner.sequence(label.node())
             .append(engine::tween::text_to(label, "12.34kb/s", 1.0, Ease::linear))
             .set_ease(Ease::in_out_quad);
       },
       60, 2},
  };
  for (const Row& row : rows) {
    WokenLabels labels(row.fps);
    labels.every_label.set_text(row.from);
    labels.woken_label.set_text(row.from);
    labels.frame();
    row.start(labels.every, labels.every_label);
    row.start(labels.woken, labels.woken_label);
    // The due time found in the frame above was asked before these tweens existed, so it must be
    // asked again or `woken` could sleep through their start.
    labels.started();
    int frames = 0;
    // Ten seconds of frames at most, so that a tween that does not end fails the checks below
    // instead of hanging the test.
    for (; labels.every.running() > 0 && frames < 10 * row.fps; ++frames) {
      labels.frame();
      ASSERT_EQ(labels.woken_label.text(), labels.every_label.text()) << row.name << ", frame " << labels.clock.frame();
    }
    EXPECT_EQ(labels.woken.running(), 0U) << row.name << ": ends in the frame the other ends in";
    // The extra 1 is the frame run before the tweens started. For the row whose text stays the
    // same there are no changes, so 0 + 2 + 1 = 3 wakes are allowed.
    EXPECT_LE(labels.woken_frames, labels.text_changes + row.quiet_frames + 1) << row.name;
    EXPECT_LT(labels.woken_frames, frames / 2) << row.name << ": most frames are left out";
  }
}

// Found on the microsecond grid that frame times are rounded to, the time a step is due is exact: a frame a
// microsecond earlier writes nothing new and the frame at it writes the new text (or ends the tween).
TEST(TweenWakeUps, ATextTweenIsDueAtTheMicrosecondItsTextChanges) {
  using engine::Ease;
  const Ease eases[] = {Ease::linear, Ease::in_quad, Ease::out_quad, Ease::in_out_quad, Ease::in_cubic, Ease::out_cubic,
                        Ease::in_out_cubic, Ease::in_sine, Ease::out_sine, Ease::in_out_sine};
  struct Text {
    const char* from;
    const char* to;
    double seconds;
  } const texts[] = {{"0.00kb/s", "12.34kb/s", 1.0}, {"long old text", "new", 0.3}, {"", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 7.0}};
  for (const Ease ease : eases) {
    for (const Text& text : texts) {
      // A linear easing laid over the sequence changes no timing, so the same due times must be
      // found with and without it.
      for (const bool linear_sequence : {false, true}) {
        const std::string name = std::string(text.from) + " -> " + text.to + ", ease " + std::to_string(static_cast<int>(ease)) +
                                 (linear_sequence ? ", linear sequence" : "");
        engine::TweenRunner runner;
        auto node = engine::Node::create("label");
        auto& label = node->add_component<engine::Label>();
        label.set_text(text.from);
        // 1/6 s is not a whole number of microseconds, so due times have to be found from a start
        // that lies off the grid.
        const double start = 10.0 / 60.0;
        runner.set_frame_time(start);
        runner.advance(start);
        if (linear_sequence) {
          runner.sequence().append(engine::tween::text_to(label, text.to, text.seconds, ease)).set_ease(Ease::linear);
        } else {
          runner.play(engine::tween::text_to(label, text.to, text.seconds, ease));
        }
        // The tween begins in the next frame, whenever that runs.
        double last = start + 0.004;
        runner.set_frame_time(last);
        runner.advance(last);
        // The longest text has 26 characters and needs far fewer wakes than 100. The limit stops a
        // runner that keeps asking for frames without getting on.
        for (int wakes = 0; runner.running() > 0 && wakes < 100; ++wakes) {
          bool animating = true;
          const double due = runner.next_due(animating);
          ASSERT_FALSE(animating) << name;
          // More than a microsecond ahead, so that the trial frame just before the due time still
          // lies after the last one and time does not run backwards.
          ASSERT_GT(due, last + 1e-6) << name;
          const std::string shown = label.text();
          runner.set_frame_time(due - 1e-6);
          // The trial frame a microsecond early: it may neither change the text nor end the tween.
          runner.advance(due - 1e-6);
          ASSERT_EQ(label.text(), shown) << name << " at " << due - 1e-6;
          ASSERT_EQ(runner.running(), 1U) << name;
          runner.set_frame_time(due);
          runner.advance(due);
          // The end of the tween is a reason to wake too, even if the last characters were already
          // in place.
          EXPECT_TRUE(label.text() != shown || runner.running() == 0) << name << " at " << due;
          last = due;
        }
        EXPECT_EQ(label.text(), text.to) << name;
        EXPECT_EQ(runner.running(), 0U) << name;
        // The tween's time counts from the frame it was started in, although it first advanced 4
        // ms later. Counting from that later frame would end it 4 ms late.
        EXPECT_NEAR(last - start, text.seconds, 1e-6) << name << ": the end is due on time";
      }
    }
  }
}

TEST(TweenWakeUps, ShownTweensThatMoveEveryFrameOrGoBackAskForEveryFrame) {
  using engine::Ease;
  struct Row {
    const char* name;
    std::function<void(engine::TweenRunner&, engine::Node&, engine::Label&)> start;
    bool animating;
  };
  // A text can sleep between its changes as long as its progress only rises. Overshooting or going
  // back brings earlier texts again, so those rows need all frames. In the move-then-text row the
  // move lasts 0.5 s and still runs at the check after 20 frames, 0.33 s.
  const Row rows[] = {
      {"a move", [](auto& r, auto& n, auto&) { r.play(engine::tween::move_to(n, {1, 2, 3}, 1.0)); }, true},
      {"a fade", [](auto& r, auto&, auto& l) { r.play(engine::tween::fade(l, 0.0F, 1.0)); }, true},
      {"a text overshooting its end", [](auto& r, auto&, auto& l) { r.play(engine::tween::text_to(l, "12.34kb/s", 1.0, Ease::out_back)); }, true},
      {"a text under a sequence easing that goes back",
       [](auto& r, auto&, auto& l) {
         r.sequence().append(engine::tween::text_to(l, "12.34kb/s", 1.0, Ease::linear)).set_ease(Ease::in_out_back);
       },
       true},
      {"a move, then a text in one sequence",
       [](auto& r, auto& n, auto& l) {
         r.sequence().append(engine::tween::move_by(n, {5, 0, 0}, 0.5)).append(engine::tween::text_to(l, "12.34kb/s", 0.5));
       },
       true},
      {"a text alone", [](auto& r, auto&, auto& l) { r.play(engine::tween::text_to(l, "12.34kb/s", 1.0)); }, false},
  };
  for (const Row& row : rows) {
    TweenClock tc;
    auto node = engine::Node::create("n");
    auto& label = node->add_component<engine::Label>();
    label.set_text("0.00kb/s");
    row.start(tc.runner, *node, label);
    bool animating = false;
    // Infinity comes together with a true flag, so the returned time means nothing until the flag
    // has been looked at.
    EXPECT_EQ(tc.runner.next_due(animating), std::numeric_limits<double>::infinity()) << row.name;
    EXPECT_TRUE(animating) << row.name << ": started in this frame, it first moves in the next";
    tc.frames(20);
    tc.runner.next_due(animating);
    EXPECT_EQ(animating, row.animating) << row.name;
    // The label sits on this node, so hiding it takes the target of all these tweens out of sight.
    // They stay in the runner but must not wake the loop.
    node->set_active(false);
    const double due = tc.runner.next_due(animating);
    EXPECT_FALSE(animating) << row.name << ", hidden";
    EXPECT_EQ(due, std::numeric_limits<double>::infinity()) << row.name << ", hidden";
  }
}

// A strip that slides in, holds and slides out moves every frame only while it slides: through the hold the
// next frame due is the one in which the second slide starts.
TEST(TweenWakeUps, AHoldBetweenTwoMovesIsDueWhenTheSecondMoveStarts) {
  TweenClock tc;
  auto strip = engine::Node::create("strip");
  tc.runner.sequence(*strip)
      .append(engine::tween::move_by(*strip, {0, -100, 0}, 0.25))
      .append_interval(3.0)
      .append(engine::tween::move_by(*strip, {0, 100, 0}, 0.25));
  bool animating = false;
  tc.frames(10);
  tc.runner.next_due(animating);
  EXPECT_TRUE(animating) << "sliding in";
  // 30 frames in all, 0.5 s: the first slide ended at 0.25 s and the hold lasts until 0.25 + 3.0 =
  // 3.25 s, the time expected below.
  tc.frames(20);
  const double due = tc.runner.next_due(animating);
  EXPECT_FALSE(animating) << "holding";
  EXPECT_NEAR(due, 3.25, 1e-6);
  // 200 frames in all, 3.33 s, inside the second slide, which ends at 3.5 s or frame 210. The last
  // 15 frames pass that end.
  tc.frames(170);
  tc.runner.next_due(animating);
  EXPECT_TRUE(animating) << "sliding out";
  tc.frames(15);
  EXPECT_EQ(strip->position().y, 0.0F);
  EXPECT_EQ(tc.runner.running(), 0U);
}

// Stepped tweens rely on it: a curve said to rise never falls between two nearby inputs.
TEST(TweenEase, CurvesThatRiseNeverFallAndTheBackCurvesDo) {
  // Walks the easings by number, so it relies on in_out_back being the last one and on there being
  // no gaps before it.
  for (int e = 0; e <= static_cast<int>(engine::Ease::in_out_back); ++e) {
    const auto ease = static_cast<engine::Ease>(e);
    bool fell = false;
    float before = engine::apply_ease(ease, 0.0F);
    for (int i = 1; i <= 1 << 20; ++i) {
      // Steps of 1/2^20 are exact in a float, so a fall seen here comes from the curve and not
      // from rounded inputs.
      const float now = engine::apply_ease(ease, static_cast<float>(i) / static_cast<float>(1 << 20));
      // Passing 1 counts as falling, because a curve that ends at 1 has to come back down from
      // there.
      fell = fell || now < before || now > 1.0F;
      before = now;
    }
    // Holds both ways: a curve wrongly said to rise would make sleeping tweens miss a change, and
    // one wrongly said to fall would cost needless frames.
    EXPECT_EQ(engine::ease_rises(ease), !fell) << "ease " << e;
  }
}

}  // namespace
