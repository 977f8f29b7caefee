// The pages whose own content comes later still open and close as every sliding page does: a tap on the
// opener slides the page in over the home page, and its back control or the Back key slides it out.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/app_fixture.hpp"

namespace {

using app_test::AppTest;

// Pages with an opener control on the home page are opened by a tap on it; the others by their opener.
struct Row {
  const char* page;
  const char* control;
  void (MainApp::*opener)();
};

const Row kRows[] = {
    {"VpnNodeView", "MainView.ClickVpnNode", nullptr},
    {"SetUpView", "MainApp.ShowSetUpView", nullptr},
    {"SpeedTestView", "MainApp.ShowSpeedTestView", nullptr},
    {"LocationView", "MainApp.ShowLocationView", nullptr},
    {"FAQView", nullptr, &MainApp::ShowFAQView},
    {"AccountView", nullptr, &MainApp::ShowAccountView},
    {"AboutView", nullptr, &MainApp::ShowAboutView},
};

class SlidingPages : public AppTest {
 protected:
  void Open(const Row& row) {
    if (row.control != nullptr) {
      ASSERT_EQ(Tap(row.control), row.control);
    } else {
      (App().*row.opener)();
      engine.run_frame();
    }
  }
};

TEST_F(SlidingPages, OpenOverTheHomePageAndCloseWithTheBackControlOrTheBackKey) {
  Start();
  const int pages = static_cast<int>(Page("MainView").parent()->children().size());
  for (const Row& row : kRows) {
    for (const bool with_key : {false, true}) {
      SCOPED_TRACE(std::string(row.page) + (with_key ? " closed by the Back key" : " closed by its back control"));
      Open(row);
      RunTo(engine.time() + 0.25);
      engine::Node& page = Page(row.page);
      EXPECT_TRUE(page.active_self());
      EXPECT_EQ(page.sibling_index(), pages - 1);
      EXPECT_EQ(page.position().x, 0.0F);
      if (with_key) {
        Back();
      } else {
        ASSERT_EQ(Tap(std::string(row.page) + ".ClickBack"), std::string(row.page) + ".ClickBack");
      }
      RunTo(engine.time() + 0.25);
      EXPECT_FALSE(page.active_self());
      EXPECT_EQ(page.sibling_index(), pages - 2);
      EXPECT_EQ(page.position().x, 1080.0F);
    }
  }
}

}  // namespace
