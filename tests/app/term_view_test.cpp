// The terms pop-up on the real main layout: it opens at a start until it has been closed once; closing it
// by its control or the Back key stores the acceptance at the start of the closing; its link only makes the
// host call; the pop-up's scale and dim over time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.hpp"

namespace {

using app_test::IntAd;
using app_test::kBanner;
using app_test::AppTest;
using app_test::Options;

constexpr const char* kDialog = "Canvas/Pages/TermView/Dialog";

class FirstRun : public AppTest {
 protected:
  // The second option is what sets this fixture apart from LaterRun, whose default options start
  // without the pop-up. The frame counts in the tests below take 60 frames to the second.
  FirstRun() : AppTest(Options{60, false}) {}
  engine::Node& Dialog() { return Node(kDialog); }
  float Dim() { return Page("TermView").get_component<engine::Image>()->alpha(); }
  bool Accepted() { return engine.store().get_bool("Term", false); }
  // Looks for the key itself. Accepted reads an absent key as false, so it cannot tell "never
  // written" from "written as false"; the tests that expect no write need this one.
  bool Stored() { return engine.store().values().count("Term") > 0; }
};

TEST_F(FirstRun, TheTermsPopUpOverTheHomePageAndTheBannerIsAskedForAgain) {
  Start();
  EXPECT_TRUE(OnTop("TermView"));
  // The first banner request belongs to the start-up, the second to the opening of the pop-up,
  // which makes one such call whenever ShowTermView runs.
  EXPECT_EQ(Calls(), (std::vector<std::string>{IntAd("start_app"), std::string(kBanner), std::string(kBanner)}));
  EXPECT_FALSE(Stored()) << "opening stores nothing";
}

// Frames after the opening (made in the first frame): the dialog's scale and the backdrop's alpha.
TEST_F(FirstRun, TheDialogGrowsPastItsRestingSizeWhileTheBackdropDims) {
  Start();
  struct Point {
    int frame;
    float scale;
    float dim;
  };
  EXPECT_EQ(Dialog().scale().x, 0.0F);
  EXPECT_EQ(Dim(), 0.0F);
  // A negative number means "still moving": the value must then lie between its start and its
  // peak. At frame 14 (0.233 s) the backdrop has reached 0.7 while the dialog is still settling;
  // at frame 17 (0.283 s) both are at rest, and frame 60 shows that they stay there.
  for (const Point& p : {Point{10, -1.0F, -1.0F}, Point{14, -1.0F, 0.7F}, Point{17, 0.75F, 0.7F}, Point{60, 0.75F, 0.7F}}) {
    SCOPED_TRACE(p.frame);
    RunTo(p.frame / 60.0);
    if (p.scale < 0.0F) {
      EXPECT_GT(Dialog().scale().x, 0.0F);
      EXPECT_LE(Dialog().scale().x, 0.8F);
    } else {
      EXPECT_FLOAT_EQ(Dialog().scale().x, p.scale);
      EXPECT_FLOAT_EQ(Dialog().scale().y, p.scale);
    }
    if (p.dim < 0.0F) {
      EXPECT_GT(Dim(), 0.0F);
      EXPECT_LT(Dim(), 0.7F);
    } else {
      EXPECT_FLOAT_EQ(Dim(), p.dim);
    }
  }
}

TEST_F(FirstRun, TheDialogOvershootsToEightTenthsAtSeventeenHundredths) {
  Start();
  // 0.17 s is 10.2 frames: the first frame past it is frame 11, where the settle to 0.75 has begun.
  RunTo(10 / 60.0);
  // Frame 10 is 0.167 s, just before the peak, and frame 11 is 0.183 s, just after it. Neither
  // sample meets 0.8 itself, so both are checked to be below it.
  const float before = Dialog().scale().x;
  RunTo(11 / 60.0);
  EXPECT_LT(before, 0.8F);
  EXPECT_LT(Dialog().scale().x, 0.8F);
  EXPECT_GT(Dialog().scale().x, 0.75F);
}

// Both ways of closing store "Term" = true in the frame of the closing, while the dialog still shrinks.
TEST_F(FirstRun, TheCloseControlAndTheBackKeyBothStoreTheAcceptanceAtOnce) {
  Start();
  for (const char* way : {"control", "back"}) {
    SCOPED_TRACE(way);
    // Put back to false on each pass; otherwise the true written by the first way of closing would
    // let the second one pass without writing anything.
    engine.store().set_bool("Term", false);
    App().ShowTermView();
    // Half a second is longer than the opening takes, so the closing starts from the resting size.
    Frames(30);
    Calls();
    if (std::string(way) == "control") {
      ASSERT_EQ(Tap("TermView.ClickBack"), std::optional<std::string>("TermView.ClickBack"));
    } else {
      Back();
    }
    EXPECT_TRUE(Accepted()) << "stored at the start of the closing";
    EXPECT_TRUE(Page("TermView").active_self()) << "still shrinking";
    // The shrink lasts 0.17 s: ten frames are 0.167 s, still inside it, and the eleventh, at 0.183
    // s, is past its end.
    Frames(10);
    EXPECT_GT(Dialog().scale().x, 0.0F);
    EXPECT_TRUE(Page("TermView").active_self()) << "0.167 s";
    Frames(1);
    EXPECT_EQ(Dialog().scale().x, 0.0F);
    EXPECT_FALSE(Page("TermView").active_self()) << "closed in the first frame past 0.17 s";
    const int siblings = static_cast<int>(Page("TermView").parent()->children().size());
    // The highest index is siblings - 1, so the closed page lies directly below the topmost
    // sibling: with 5 pages it has index 3.
    EXPECT_EQ(Page("TermView").sibling_index(), siblings - 2);
    // Thirteen frames after the closing are 0.217 s and fourteen are 0.233 s, on either side of
    // the fade's 0.23 s. The fade has to go on although the page is already inactive.
    Frames(2);
    EXPECT_GT(Dim(), 0.0F);
    Frames(1);
    EXPECT_EQ(Dim(), 0.0F) << "the backdrop fade of 0.23 s ends on the hidden page";
    EXPECT_EQ(Calls(), std::vector<std::string>{}) << "closing makes no host call";
  }
}

TEST_F(FirstRun, TheLinkOnlyMakesTheHostCall) {
  Start();
  Frames(30);
  Calls();
  EXPECT_EQ(Tap("TermView.ClickTerm"), std::optional<std::string>("TermView.ClickTerm"));
  EXPECT_EQ(Calls(), std::vector<std::string>{R"({"call":"term","args":[]})"});
  EXPECT_TRUE(OnTop("TermView"));
  EXPECT_FALSE(Stored());
}

TEST_F(FirstRun, ThePopUpKeepsTapsFromTheHomePageBelow) {
  Start();
  Frames(30);
  Calls();
  const engine::Vec2 connect = platform::design_centre(Node("Canvas/Pages/MainView/Connect/Button"));
  // The press goes to the position of the connect button and not to a named control, so the pop-up
  // lying over that spot decides who gets it. Down and up are queued together and both are handled
  // in one frame.
  engine.queue_input({engine::InputEvent::Kind::pointer_down, connect});
  engine.queue_input({engine::InputEvent::Kind::pointer_up, connect});
  Frames(1);
  EXPECT_EQ(Calls(), std::vector<std::string>{});
}

TEST_F(FirstRun, WithAnotherPageAboveItTheBackKeyLeavesItAlone) {
  Start();
  Frames(30);
  // This report brings up ConnectSuccessView above the terms. The Back key acts on the top page
  // alone, so it takes a second press to reach the terms and store the acceptance.
  Report(2);
  Frames(20);
  ASSERT_TRUE(OnTop("ConnectSuccessView"));
  Back();
  Frames(16);
  EXPECT_FALSE(Page("ConnectSuccessView").active_self());
  EXPECT_TRUE(OnTop("TermView")) << "the terms are on top again";
  EXPECT_FALSE(Stored());
  Back();
  EXPECT_TRUE(Accepted());
}

TEST_F(FirstRun, AStoreThatCannotWriteStillClosesThePage) {
  app_test::FailingStore failing;
  engine.set_store(&failing);
  Start();
  Frames(30);
  // Empties the log of start-up lines, so that the check below sees exactly what the closing
  // wrote.
  TakeLog();
  Tap("TermView.ClickBack");
  Frames(12);
  EXPECT_FALSE(Page("TermView").active_self());
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"save store: disk full"});
  // The failing store is local to this test and the engine outlives it, so the fixture's store
  // must be put back before the test returns. The checks above are EXPECTs, which let a failing
  // test still reach this line.
  engine.set_store(&store);
}

TEST_F(FirstRun, ReopenedAfterAcceptanceItOpensTheSameWayAndClosingWritesTrueAgain) {
  Start();
  // The tap comes right after the start, so the page is closed while its opening still runs.
  Tap("TermView.ClickBack");
  Frames(30);
  Calls();
  App().ShowTermView();
  // Scale and alpha are read with no frame in between: ShowTermView itself must put them back to
  // 0, or the page would flash up at its old size.
  EXPECT_EQ(Dialog().scale().x, 0.0F);
  EXPECT_EQ(Dim(), 0.0F);
  EXPECT_EQ(Calls(), std::vector<std::string>{std::string(kBanner)});
  Frames(30);
  EXPECT_FLOAT_EQ(Dialog().scale().x, 0.75F);
  Back();
  EXPECT_TRUE(Accepted());
}

class LaterRun : public AppTest {};

TEST_F(LaterRun, NoTermsPageAndOneBannerRequest) {
  Start();
  EXPECT_FALSE(Page("TermView").active_self());
  EXPECT_EQ(Calls(), (std::vector<std::string>{IntAd("start_app"), std::string(kBanner)}));
}

}  // namespace
