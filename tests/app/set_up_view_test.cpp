// The settings menu on the real layout: each entry opens its page over the menu with one banner request,
// share leaves the menu open with one host call, and pages stack so that the Back key closes the topmost
// first: terms, then about.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/app_fixture.hpp"

namespace {

using app_test::AppTest;
using app_test::kBanner;

class Menu : public AppTest {
 protected:
  void SetUp() override {
    Start();
    ASSERT_EQ(Tap("MainApp.ShowSetUpView"), "MainApp.ShowSetUpView");
    RunTo(Time() + 0.5);
    Calls();
  }
  void Settle() { RunTo(Time() + 0.5); }
};

TEST_F(Menu, EachEntryOpensItsPageOverTheMenuWithOneBannerRequest) {
  struct Row {
    const char* op;
    const char* page;
  };
  for (const Row& row : {Row{"SetUpView.ClickPersonal", "AccountView"}, Row{"SetUpView.ClickFeedback", "FeedbackView"},
                         Row{"SetUpView.ClickFAQ", "FAQView"}, Row{"SetUpView.ClickAbout", "AboutView"}}) {
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(std::string(row.page) + (round == 0 ? "" : ", opened again"));
      ASSERT_EQ(Tap(row.op), row.op);
      Settle();
      EXPECT_TRUE(OnTop(row.page));
      EXPECT_EQ(Calls(), std::vector<std::string>{std::string(kBanner)});
      Back();
      Settle();
      EXPECT_TRUE(OnTop("SetUpView")) << "the menu is the topmost page again";
    }
  }
}

TEST_F(Menu, ShareMakesOneHostCallPerTapAndLeavesTheMenuOpen) {
  for (int tap = 0; tap < 2; ++tap) {
    ASSERT_EQ(Tap("SetUpView.ClickShare"), "SetUpView.ClickShare");
    EXPECT_EQ(Calls(), std::vector<std::string>{R"({"call":"share","args":[]})"});
  }
  Settle();
  EXPECT_TRUE(OnTop("SetUpView"));
}

TEST_F(Menu, TheBackKeyClosesTermsThenAboutThenTheMenu) {
  ASSERT_EQ(Tap("SetUpView.ClickAbout"), "SetUpView.ClickAbout");
  Settle();
  ASSERT_EQ(Tap("AboutView.ClickTerm"), "AboutView.ClickTerm");
  Settle();
  EXPECT_EQ(TopShownPage(), "TermView");
  const auto& pages = Page("MainView").parent()->children();
  const int top = static_cast<int>(pages.size()) - 1;
  EXPECT_EQ(Page("AboutView").sibling_index(), top - 1);
  EXPECT_EQ(Page("SetUpView").sibling_index(), top - 2);
  store.set_bool("Term", false);
  for (const char* closed : {"TermView", "AboutView"}) {
    SCOPED_TRACE(closed);
    Back();
    Settle();
    EXPECT_FALSE(Page(closed).active_self());
    EXPECT_TRUE(Page("SetUpView").active_self());
  }
  EXPECT_TRUE(store.get_bool("Term", false)) << "closing the terms stores the acceptance again";
  // Each closing step puts its page just below the top, so the hidden terms page now lies above the menu:
  // the Back key finds a hidden last child and does nothing, and the menu closes by its back control.
  Back();
  Settle();
  EXPECT_TRUE(Page("SetUpView").active_self());
  ASSERT_EQ(Tap("SetUpView.ClickBack"), "SetUpView.ClickBack");
  Settle();
  EXPECT_EQ(TopShownPage(), "MainView");
}

TEST_F(Menu, TheAboutPageShowsTheBuildVersion) {
  ASSERT_EQ(Tap("SetUpView.ClickAbout"), "SetUpView.ClickAbout");
  Settle();
  EXPECT_EQ(LabelAt("Canvas/Pages/AboutView/Version").text(), std::string("Version ") + VPNUI_VERSION);
}

}  // namespace
