// The frame-rate overlay on the manual clock: whole frames over the exact elapsed time of an interval, the
// value refreshed at the first frame past it, the "FPS:" text with two decimals, a non-positive interval
// taken as 0.5 s, and a reactivation that starts a new interval.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/ui/show_fps.hpp"
#include "tests/app/app_fixture.hpp"

namespace {

TEST(FpsText, HasTheRateWithTwoDecimalsRightAfterThePrefix) {
  struct Row {
    float fps;
    const char* text;
  };
  for (const Row& row : {Row{0.0F, "FPS:0.00"}, Row{7.5F, "FPS:7.50"}, Row{59.999F, "FPS:60.00"}, Row{123.456F, "FPS:123.46"}}) {
    EXPECT_EQ(fps_text(row.fps), row.text);
  }
}

class FrameRate : public app_test::AppTest {
 protected:
  explicit FrameRate(int fps = 60) : AppTest(app_test::Options{fps, true}) {}
  void SetUp() override { StartBare(); }
  ShowFPS& Overlay(float interval) {
    engine::Node& node = engine.tree().add_root("FrameRate");
    node.set_active(false);
    label = &node.add_component<engine::Label>();
    ShowFPS& overlay = node.add_component<ShowFPS>();
    overlay.m_Label = label;
    overlay.Update_Interval = interval;
    node.set_active(true);
    return overlay;
  }
  engine::Label* label = nullptr;
};

TEST_F(FrameRate, ReadsTheFrameRateAtTheFirstFramePastEachInterval) {
  ShowFPS& overlay = Overlay(0.5F);
  engine.run_frame();
  EXPECT_EQ(label->text(), "FPS:0.00");
  // Started at frame 1 (1/60 s); 0.5 s later is frame 31, and the first frame past it is frame 32.
  while (clock.frame() < 31) {
    engine.run_frame();
    EXPECT_EQ(overlay.Fps(), 0.0F) << "frame " << clock.frame();
  }
  // The first interval also counts the frame it started in: 32 frames in 31/60 s.
  engine.run_frame();
  EXPECT_NEAR(overlay.Fps(), 32.0F * 60.0F / 31.0F, 1e-3F);
  EXPECT_EQ(label->text(), "FPS:61.94");
  // Every later one counts the 31 frames after the measurement that ended the previous one.
  for (int interval = 0; interval < 3; ++interval) {
    const std::int64_t start = clock.frame();
    while (clock.frame() < start + 31) {
      engine.run_frame();
    }
    EXPECT_NEAR(overlay.Fps(), 60.0F, 1e-3F);
    EXPECT_EQ(label->text(), "FPS:60.00");
  }
}

TEST_F(FrameRate, ANonPositiveIntervalIsTakenAsHalfASecondWithOneLogLine) {
  for (const float interval : {0.0F, -1.0F}) {
    SCOPED_TRACE(interval);
    ShowFPS& overlay = Overlay(interval);
    engine.run_frame();
    EXPECT_EQ(overlay.Update_Interval, 0.5F);
    const std::vector<std::string> log = TakeLog();
    ASSERT_EQ(log.size(), 1U);
    EXPECT_NE(log[0].find("0.5 s is used"), std::string::npos) << log[0];
    overlay.node().destroy();
    engine.run_frame();
  }
}

TEST_F(FrameRate, AReactivatedOverlayStartsANewIntervalInsteadOfReportingTheInactiveTime) {
  ShowFPS& overlay = Overlay(0.5F);
  RunTo(1.0);
  overlay.node().set_active(false);
  RunTo(11.0);
  overlay.node().set_active(true);
  RunTo(Time() + 0.55);
  EXPECT_NEAR(overlay.Fps(), 32.0F * 60.0F / 31.0F, 1e-3F) << "measured over the new interval alone";
}

class SlowFrames : public FrameRate {
 protected:
  SlowFrames() : FrameRate(1) {}
};

TEST_F(SlowFrames, ASingleFrameLongerThanTheIntervalIsMeasuredAlone) {
  ShowFPS& overlay = Overlay(0.5F);
  engine.run_frame();
  engine.run_frame();
  EXPECT_EQ(overlay.Fps(), 2.0F) << "the starting frame and the next over one second";
  for (int frame = 0; frame < 3; ++frame) {
    engine.run_frame();
    EXPECT_EQ(overlay.Fps(), 1.0F);
    EXPECT_EQ(label->text(), "FPS:1.00");
  }
}

}  // namespace
