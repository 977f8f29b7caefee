// The settings menu, its information pages and the feedback pop-up through the real binary: each entry
// opens its page over the menu and the page closes on its back control and the Back key; share calls the
// host and leaves the menu open; menu, about and terms stack so that the Back key closes the topmost first;
// the feedback pop-up lights the stars up to the one tapped, sends "feedback" for praise at four or five
// stars only, never on its close control or the Back key, and opens at five stars every time.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "e2e/home_session.hpp"

namespace {

using home_e2e::HomeE2e;
using home_e2e::kBanner;
using home_e2e::Session;

const std::string kShare = "share []";
const std::string kFeedback = "feedback []";
constexpr const char* kLit = "Texture/UI/xingxing_pingjia";
constexpr const char* kUnlit = "Texture/UI/xingxing_weipingjia";

/// Lets an opening or closing slide or pop-up animation end.
void Settle(Session& s) { s.Advance(0.5); }

/// Whether the page is shown and the last of the page stack's children.
bool OnTop(Session& s, const std::string& page) {
  const e2e::Answer a = s.Get(page);
  return a.flag("active") && a.number("sibling") + 1 == a.number("siblings");
}

void OpenMenu(Session& s) {
  ASSERT_EQ(s.Tap("MainApp.ShowSetUpView"), "MainApp.ShowSetUpView");
  Settle(s);
  ASSERT_TRUE(OnTop(s, "SetUpView"));
  s.HostCalls();
}

TEST_F(HomeE2e, EachMenuEntryOpensItsPageOverTheMenuAndThePageClosesByItsControlAndByBack) {
  struct Row {
    const char* entry;
    const char* page;
    const char* label;  ///< a label of the page and its English text
    const char* text;
  };
  const Row rows[] = {
      {"SetUpView.ClickPersonal", "AccountView", "Canvas/Pages/AccountView/Title", "Account"},
      {"SetUpView.ClickFAQ", "FAQView", "Canvas/Pages/FAQView/Title", "FAQ"},
      {"SetUpView.ClickAbout", "AboutView", "Canvas/Pages/AboutView/Version", "Version " VPNUI_VERSION},
      {"SetUpView.ClickFeedback", "FeedbackView", "FeedbackView.m_Title", "Five star"},
  };
  auto s = Run();
  s->ToHome();
  OpenMenu(*s);
  for (const Row& row : rows) {
    for (const bool by_key : {true, false}) {
      SCOPED_TRACE(std::string(row.page) + (by_key ? ", closed by Back" : ", closed by its control"));
      ASSERT_EQ(s->Tap(row.entry), row.entry);
      Settle(*s);
      EXPECT_TRUE(OnTop(*s, row.page));
      EXPECT_EQ(s->Text(row.label), row.text);
      EXPECT_EQ(s->HostCalls(), std::vector<std::string>{kBanner});
      if (by_key) {
        s->Back();
      } else {
        const std::string back = std::string(row.page) + ".ClickBack";
        ASSERT_EQ(s->Tap(back), back);
      }
      Settle(*s);
      EXPECT_FALSE(s->Get(row.page).flag("active"));
      EXPECT_TRUE(s->Get("SetUpView").flag("active")) << "the menu stays open under its pages";
      EXPECT_EQ(s->HostCalls(), std::vector<std::string>{});
    }
  }
}

TEST_F(HomeE2e, ShareCallsTheHostOncePerTapAndLeavesTheMenuOpen) {
  auto s = Run();
  s->ToHome();
  OpenMenu(*s);
  for (int tap = 0; tap < 2; ++tap) {
    ASSERT_EQ(s->Tap("SetUpView.ClickShare"), "SetUpView.ClickShare");
    EXPECT_EQ(s->HostCalls(), std::vector<std::string>{kShare});
  }
  Settle(*s);
  EXPECT_TRUE(OnTop(*s, "SetUpView"));
  ASSERT_EQ(s->Tap("SetUpView.ClickBack"), "SetUpView.ClickBack");
  Settle(*s);
  EXPECT_FALSE(s->Get("SetUpView").flag("active"));
  EXPECT_TRUE(s->Visible("MainView"));
}

TEST_F(HomeE2e, TermsOpenOverAboutOverTheMenuAndTheBackKeyClosesTheTopmostFirst) {
  auto s = Run();
  s->ToHome();
  OpenMenu(*s);
  ASSERT_EQ(s->Tap("SetUpView.ClickAbout"), "SetUpView.ClickAbout");
  Settle(*s);
  ASSERT_EQ(s->Tap("AboutView.ClickTerm"), "AboutView.ClickTerm");
  Settle(*s);
  const int top = static_cast<int>(s->Get("TermView").number("siblings")) - 1;
  EXPECT_TRUE(OnTop(*s, "TermView"));
  EXPECT_EQ(s->Get("AboutView").number("sibling"), top - 1);
  EXPECT_EQ(s->Get("SetUpView").number("sibling"), top - 2);

  for (const char* closed : {"TermView", "AboutView"}) {
    SCOPED_TRACE(closed);
    s->Back();
    Settle(*s);
    EXPECT_FALSE(s->Get(closed).flag("active"));
    EXPECT_TRUE(s->Get("SetUpView").flag("active"));
  }
  const e2e::Answer answer = s->Call("store");
  EXPECT_EQ(answer.at("values").at_key("Term").get_bool().value(), true);
  // Each closing step puts its page just below the top, so the hidden terms page now lies above the menu:
  // the Back key finds a hidden last child and leaves the menu open; its back control closes it.
  s->Back();
  Settle(*s);
  EXPECT_TRUE(s->Get("SetUpView").flag("active"));
  ASSERT_EQ(s->Tap("SetUpView.ClickBack"), "SetUpView.ClickBack");
  Settle(*s);
  EXPECT_FALSE(s->Get("SetUpView").flag("active"));
}

class FeedbackE2e : public HomeE2e {
 protected:
  void SetUp() override {
    s = Run();
    s->ToHome();
    OpenMenu(*s);
    Open();
  }
  void Open() {
    ASSERT_EQ(s->Tap("SetUpView.ClickFeedback"), "SetUpView.ClickFeedback");
    Settle(*s);
    ASSERT_TRUE(OnTop(*s, "FeedbackView"));
    s->HostCalls();
  }
  int Rating() { return std::stoi(s->Field("FeedbackView.m_StarNum")); }
  std::vector<std::string> Stars() {
    std::vector<std::string> out;
    for (int i = 0; i < 5; ++i) {
      out.push_back(s->Picture("FeedbackView.m_Star[" + std::to_string(i) + "]").value_or(""));
    }
    return out;
  }
  static std::vector<std::string> Lit(int count) {
    std::vector<std::string> out(5, kUnlit);
    std::fill_n(out.begin(), count, kLit);
    return out;
  }
  void ExpectOpenAtFive() {
    EXPECT_EQ(Rating(), 5);
    EXPECT_EQ(Stars(), Lit(5));
    EXPECT_EQ(s->Text("FeedbackView.m_Title"), "Five star");
    EXPECT_EQ(s->Text("FeedbackView.m_PraiseButton"), "Five-star-praise");
  }
  void TapStar(int star) { ASSERT_EQ(s->Tap("FeedbackView.ClickStar", star), "FeedbackView.ClickStar"); }

  std::unique_ptr<Session> s;
};

TEST_F(FeedbackE2e, EachStarLightsTheStarsUpToItAndShowsItsTexts) {
  const char* const titles[] = {"One star", "Two star", "Three star", "Four star", "Five star"};
  const char* const praises[] = {"One-star-praise", "Two-star-praise", "Three-star-praise", "Four-star-praise",
                                 "Five-star-praise"};
  ExpectOpenAtFive();
  for (const int star : {2, 0, 4, 3, 1, 1}) {
    SCOPED_TRACE("star " + std::to_string(star));
    TapStar(star);
    EXPECT_EQ(Rating(), star + 1);
    EXPECT_EQ(Stars(), Lit(star + 1));
    EXPECT_EQ(s->Text("FeedbackView.m_Title"), titles[star]);
    EXPECT_EQ(s->Text("FeedbackView.m_PraiseButton"), praises[star]);
  }
  EXPECT_EQ(s->HostCalls(), std::vector<std::string>{});
}

TEST_F(FeedbackE2e, PraiseClosesThePopUpAndSendsFeedbackOnlyAtFourOrFiveStarsAndEachOpeningIsAtFive) {
  for (int rating = 1; rating <= 5; ++rating) {
    SCOPED_TRACE(std::to_string(rating) + " stars");
    TapStar(rating - 1);
    ASSERT_EQ(s->Tap("FeedbackView.ClickPraise"), "FeedbackView.ClickPraise");
    EXPECT_EQ(s->HostCalls(), rating >= 4 ? std::vector<std::string>{kFeedback} : std::vector<std::string>{});
    Settle(*s);
    EXPECT_FALSE(s->Get("FeedbackView").flag("active"));
    EXPECT_TRUE(OnTop(*s, "SetUpView"));
    Open();
    ExpectOpenAtFive();
  }
}

TEST_F(FeedbackE2e, TheCloseControlAndTheBackKeyNeverCallTheHostAtAnyRating) {
  for (const bool by_key : {false, true}) {
    for (int rating = 1; rating <= 5; ++rating) {
      SCOPED_TRACE(std::to_string(rating) + (by_key ? " stars, Back key" : " stars, close control"));
      TapStar(rating - 1);
      if (by_key) {
        s->Back();
      } else {
        ASSERT_EQ(s->Tap("FeedbackView.ClickBack"), "FeedbackView.ClickBack");
      }
      Settle(*s);
      EXPECT_FALSE(s->Get("FeedbackView").flag("active"));
      EXPECT_EQ(s->HostCalls(), std::vector<std::string>{});
      Open();
      ExpectOpenAtFive();
    }
  }
}

}  // namespace
