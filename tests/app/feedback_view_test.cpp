// The feedback pop-up on the real layout: every opening at five stars, the stars and texts by rating, the
// host call "feedback" for praise at four or five stars only, none on the close control or the Back key,
// and a closing pop-up that takes no second praise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/app_fixture.hpp"

namespace {

using app_test::AppTest;

// Drives the feedback pop-up through taps, the Back key and stepped time, then compares its star
// count, pictures, texts and host calls. The fixture opens the page before each test, and a test
// that has closed it calls Open again before going on. A tap numbers the stars from zero while
// m_StarNum holds the rating, so a tap on star 3 gives 4.
const std::string kFeedback = R"({"call":"feedback","args":[]})";
const std::string kLit = FeedbackView::kLitStar;
const std::string kUnlit = FeedbackView::kUnlitStar;

class Feedback : public AppTest {
 protected:
  void SetUp() override {
    Start();
    Open();
  }
  // Lets half a second pass before a test taps, then takes and drops the host calls recorded so
  // far, so that later checks see only what the test itself caused.
  void Open() {
    App().ShowFeedbackView();
    RunTo(Time() + 0.5);
    Calls();
  }
  FeedbackView& Page() { return PageOf<FeedbackView>("FeedbackView"); }
  std::vector<std::string> Stars() {
    std::vector<std::string> out;
    for (const engine::Image* star : Page().m_Star) {
      out.push_back(star->picture());
    }
    return out;
  }
  // The expected row of five pictures: Lit(2) is two lit stars followed by three unlit ones. count
  // must stay within 0 to 5, since fill_n does not check the vector's end.
  static std::vector<std::string> Lit(int count) {
    std::vector<std::string> out(5, kUnlit);
    std::fill_n(out.begin(), count, kLit);
    return out;
  }
};

TEST_F(Feedback, EveryOpeningShowsFiveLitStarsAndTheFiveStarTexts) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first opening" : "opened again after choosing two stars");
    EXPECT_EQ(Page().m_StarNum, 5);
    EXPECT_EQ(Stars(), Lit(5));
    EXPECT_EQ(Page().m_Title->text(), "Five star");
    EXPECT_EQ(Page().m_PraiseButton->text(), "Five-star-praise");
    // Two stars are chosen before closing, so the second round would show a rating carried over
    // from the first.
    ASSERT_EQ(Tap("FeedbackView.ClickStar", 1), "FeedbackView.ClickStar");
    ASSERT_EQ(Tap("FeedbackView.ClickBack"), "FeedbackView.ClickBack");
    RunTo(Time() + 0.5);
    Open();
  }
}

TEST_F(Feedback, EachStarLightsTheStarsUpToItAndShowsItsTexts) {
  const char* const titles[] = {"One star", "Two star", "Three star", "Four star", "Five star"};
  const char* const praises[] = {"One-star-praise", "Two-star-praise", "Three-star-praise", "Four-star-praise",
                                 "Five-star-praise"};
  // The order goes down as well as up, so lit stars have to go out again, and it ends with the
  // same star twice, which must change nothing.
  for (int star : {2, 0, 4, 3, 1, 1}) {
    SCOPED_TRACE("star " + std::to_string(star));
    ASSERT_EQ(Tap("FeedbackView.ClickStar", star), "FeedbackView.ClickStar");
    EXPECT_EQ(Page().m_StarNum, star + 1);
    EXPECT_EQ(Stars(), Lit(star + 1));
    EXPECT_EQ(Page().m_Title->text(), titles[star]);
    EXPECT_EQ(Page().m_PraiseButton->text(), praises[star]);
  }
  EXPECT_EQ(Calls(), std::vector<std::string>{});
}

TEST_F(Feedback, PraiseClosesThePageAndSendsFeedbackOnlyAtFourOrFiveStars) {
  for (int rating = 1; rating <= 5; ++rating) {
    SCOPED_TRACE(std::to_string(rating) + " stars");
    ASSERT_EQ(Tap("FeedbackView.ClickStar", rating - 1), "FeedbackView.ClickStar");
    ASSERT_EQ(Tap("FeedbackView.ClickPraise"), "FeedbackView.ClickPraise");
    // Calls hands over what was recorded since it was last asked, so each rating is judged alone:
    // 3 expects an empty list, 4 exactly one call.
    EXPECT_EQ(Calls(), rating >= 4 ? std::vector<std::string>{kFeedback} : std::vector<std::string>{});
    RunTo(Time() + 0.5);
    EXPECT_FALSE(Page().node().active_self());
    Open();
  }
}

TEST_F(Feedback, TheCloseControlAndTheBackKeyNeverCallTheHost) {
  for (const bool with_key : {false, true}) {
    for (int rating = 1; rating <= 5; ++rating) {
      SCOPED_TRACE(std::to_string(rating) + (with_key ? " stars, Back key" : " stars, close control"));
      ASSERT_EQ(Tap("FeedbackView.ClickStar", rating - 1), "FeedbackView.ClickStar");
      if (with_key) {
        Back();
      } else {
        ASSERT_EQ(Tap("FeedbackView.ClickBack"), "FeedbackView.ClickBack");
      }
      RunTo(Time() + 0.5);
      EXPECT_FALSE(Page().node().active_self());
      EXPECT_EQ(Calls(), std::vector<std::string>{});
      Open();
    }
  }
}

TEST_F(Feedback, AClosingPopUpTakesNoSecondPraise) {
  ASSERT_EQ(Tap("FeedbackView.ClickPraise"), "FeedbackView.ClickPraise");
  Frames(3);
  // Still on screen and shrinking: the tap lands on the praise button again.
  Tap("FeedbackView.ClickPraise");
  // A star tapped during the closing is ignored as well, so m_StarNum is still 5 below.
  Tap("FeedbackView.ClickStar", 0);
  EXPECT_EQ(Calls(), std::vector<std::string>{kFeedback});
  EXPECT_EQ(Page().m_StarNum, 5);
  RunTo(Time() + 0.5);
  EXPECT_FALSE(Page().node().active_self());
  Open();
  ASSERT_EQ(Tap("FeedbackView.ClickPraise"), "FeedbackView.ClickPraise");
  EXPECT_EQ(Calls(), std::vector<std::string>{kFeedback}) << "a new opening takes praise again";
}

}  // namespace
