// Opening and closing one sliding page again before its slide has ended, through the real binary: every
// opening or closing first ends the page's running slide, so an open page rests at x = 0 on top, and a
// closed one is hidden by the closing step of its latest close, one place below the top, having slid the
// full distance from wherever that close found it. The page is the connected summary, opened by the host's
// "connected" report and closed by the Back key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/home_session.hpp"

namespace {

using home_e2e::HomeE2e;
using home_e2e::IntAd;
using home_e2e::kBanner;

constexpr const char* kPage = "ConnectSuccessView";
constexpr int kSlideFrames = 15;  // 0.25 s at 60 frames a second

enum class Act { open, close };
struct Step {
  Act act;
  int frames_after;  ///< frames run after this action's own frame before the next action
};
struct Row {
  const char* name;
  std::vector<Step> steps;
};

const Row kRows[] = {
    {"opened once and closed once", {{Act::open, kSlideFrames + 5}, {Act::close, 0}}},
    {"opened twice six frames apart", {{Act::open, 6}, {Act::open, 0}}},
    {"opened again in the frame its slide-in ends", {{Act::open, kSlideFrames - 1}, {Act::open, 0}}},
    {"opened again six frames into its slide-out", {{Act::open, kSlideFrames + 5}, {Act::close, 6}, {Act::open, 0}}},
    {"opened again in the frame its slide-out ends",
     {{Act::open, kSlideFrames + 5}, {Act::close, kSlideFrames - 1}, {Act::open, 0}}},
    {"closed six frames into its slide-in", {{Act::open, 6}, {Act::close, 0}}},
    {"closed twice, then opened during the second slide-out",
     {{Act::open, kSlideFrames + 5}, {Act::close, 4}, {Act::close, 4}, {Act::open, 0}}},
};

TEST_F(HomeE2e, ASlidingPageOpenedOrClosedDuringItsSlideRestsOpenAtZeroOrHiddenByItsLatestClose) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    auto s = Run();
    s->ToHome();
    ASSERT_FALSE(s->Get(kPage).flag("active"));
    double x_at_last_action = 0.0;
    for (const Step& step : row.steps) {
      const e2e::Answer answer = s->Get(kPage);
      x_at_last_action = home_e2e::Number(answer.at("position").at(0));
      s->HostCalls();
      if (step.act == Act::open) {
        s->Report(2);
        EXPECT_EQ(s->HostCalls(), (std::vector<std::string>{IntAd("connect_success"), kBanner}));
      } else {
        s->Back();
      }
      if (step.frames_after > 0) {
        s->Frames(step.frames_after);
      }
    }
    s->Advance(1.0);

    const e2e::Answer page = s->Get(kPage);
    const double x = home_e2e::Number(page.at("position").at(0));
    if (row.steps.back().act == Act::open) {
      EXPECT_TRUE(page.flag("active")) << "no earlier close hides it";
      EXPECT_EQ(page.number("sibling") + 1, page.number("siblings")) << "on top";
      EXPECT_EQ(x, 0.0) << "at rest in the centre";
    } else {
      EXPECT_FALSE(page.flag("active"));
      EXPECT_EQ(page.number("sibling") + 2, page.number("siblings")) << "one place below the top";
      EXPECT_NEAR(x, x_at_last_action + 1080.0, 1e-3) << "the latest slide-out alone moved it";
    }
    EXPECT_EQ(s->HostCalls(), std::vector<std::string>{}) << "nothing more was requested after the last action";
  }
}

}  // namespace
