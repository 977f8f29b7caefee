// The progress overlay on the real main layout: its timeline in the loading and the switching mode, a
// second opening while the first runs, and the Back key while it is the topmost page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.hpp"

namespace {

using app_test::kBanner;
using app_test::AppTest;

constexpr const char* kContent = "Canvas/Pages/ProgressAdView/Card/Content";
constexpr const char* kBar = "Canvas/Pages/ProgressAdView/Card/Bar";

class Overlay : public AppTest {
 protected:
  void SetUp() override {
    Start();
    Calls();
  }
  engine::Node& Panel() { return Page("ProgressAdView"); }
  std::string Text() { return LabelAt(kContent).text(); }
  float Bar() { return ImageAt(kBar).fill_amount(); }
  int Siblings() { return static_cast<int>(Panel().parent()->children().size()); }
};

// Frames after the opening (at 60 fps): what the overlay shows. Mode 0 loads; every other mode switches.
TEST_F(Overlay, EachModeRunsItsFixedTimeline) {
  struct Point {
    int frame;
    bool shown;
    const char* text;
    float bar;
  };
  struct Row {
    int mode;
    std::vector<Point> points;
  };
  const std::vector<Point> switching = {{0, true, "Switching", 0.0F},
                                        {59, true, "Switching", -1.0F},
                                        {60, true, "Switch successfully", 1.0F},
                                        {89, true, "Switch successfully", 1.0F},
                                        {90, false, "Switch successfully", 1.0F}};
  const std::vector<Row> rows = {
      {0, {{0, true, "Loading", 0.0F}, {59, true, "Loading", -1.0F}, {60, false, "Loading", 1.0F}}},
      {1, switching},
      {2, switching},
      {-1, switching},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    ImageAt(kBar).set_fill_amount(0.6F);
    App().ShowProgressAd(row.mode);
    EXPECT_EQ(Calls(), std::vector<std::string>{std::string(kBanner)}) << "every opening asks for the banner";
    int at = 0;
    for (const Point& point : row.points) {
      SCOPED_TRACE(point.frame);
      Frames(point.frame - at);
      at = point.frame;
      EXPECT_EQ(Panel().active_self(), point.shown);
      EXPECT_EQ(Text(), point.text);
      if (point.bar >= 0.0F) {
        EXPECT_EQ(Bar(), point.bar);
      } else {
        EXPECT_GT(Bar(), 0.9F);
        EXPECT_LT(Bar(), 1.0F);
      }
      if (point.shown) {
        EXPECT_TRUE(OnTop("ProgressAdView"));
      } else {
        EXPECT_EQ(Panel().sibling_index(), Siblings() - 2) << "closed one place below the last";
        EXPECT_EQ(TopShownPage(), "MainView");
      }
    }
    Frames(30);
  }
}

// The earlier sequence runs on: it closes the overlay at its own time, and the later one's steps then act
// on the hidden overlay.
TEST_F(Overlay, ASecondOpeningResetsTheBarButTheFirstRunStillClosesItOnTime) {
  App().ShowProgressAd(1);
  Frames(30);
  App().ShowProgressAd(1);
  EXPECT_EQ(Bar(), 0.0F);
  EXPECT_EQ(Text(), "Switching");
  Frames(30);
  EXPECT_EQ(Text(), "Switch successfully") << "the first run's step at 1.0 s";
  Frames(30);
  EXPECT_FALSE(Panel().active_self()) << "the first run's closing at 1.5 s, before the second run is done";
  Frames(30);
  EXPECT_FALSE(Panel().active_self()) << "the second run's closing finds it hidden";
  EXPECT_EQ(Text(), "Switch successfully");
  EXPECT_EQ(Bar(), 1.0F);
  EXPECT_EQ(Panel().sibling_index(), Siblings() - 2);
  EXPECT_EQ(TopShownPage(), "MainView");
}

TEST_F(Overlay, TheBackKeyDoesNothingWhileItIsOnTopAndThePageBelowAnswersAfterwards) {
  Report(2);
  Frames(20);
  ASSERT_TRUE(OnTop("ConnectSuccessView"));
  App().ShowProgressAd(0);
  Back();
  Frames(20);
  EXPECT_EQ(Page("ConnectSuccessView").position().x, 0.0F) << "the summary page below did not move";
  EXPECT_TRUE(Panel().active_self());
  Frames(60);
  ASSERT_FALSE(Panel().active_self());
  EXPECT_TRUE(OnTop("ConnectSuccessView"));
  Back();
  Frames(15);
  EXPECT_FALSE(Page("ConnectSuccessView").active_self());
}

}  // namespace
