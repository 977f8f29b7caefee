// The keyboard through the real binary: Tab and Shift+Tab reach the controls of the topmost page only, and
// Enter and Space press the focused one as a tap would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/home_session.hpp"

namespace home_e2e {
namespace {

// The focus after one key, "" for none.
std::string Key(Session& s, const std::string& key) {
  const e2e::Answer a = s.Call("key", R"("key":)" + Quoted(key));
  return a.is_null("focus") ? std::string() : a.text("focus");
}

std::string Press(Session& s, const std::string& key) {
  const e2e::Answer a = s.Call("key", R"("key":)" + Quoted(key));
  return a.is_null("hit") ? std::string() : a.text("hit");
}

// Tabs until the focus is on `binding`; false when a whole round never reaches it.
bool TabTo(Session& s, const std::string& binding) {
  for (int i = 0; i < 20; ++i) {
    if (Key(s, "tab") == binding) {
      return true;
    }
  }
  return false;
}

TEST_F(HomeE2e, TabAndEnterReachAndPressOnlyTheTopmostPagesControls) {
  auto s = Run();
  s->ToMainWithCatalogue();
  ASSERT_TRUE(s->Visible("TermView"));
  std::vector<std::string> round;
  for (int i = 0; i < 4; ++i) {
    round.push_back(Key(*s, "tab"));
  }
  EXPECT_EQ(round, (std::vector<std::string>{"TermView.ClickTerm", "TermView.ClickBack", "TermView.ClickTerm",
                                             "TermView.ClickBack"}))
      << "the home page under the terms pop-up is out of reach";
  EXPECT_EQ(Key(*s, "shift+tab"), "TermView.ClickTerm");
  EXPECT_EQ(Key(*s, "shift+tab"), "TermView.ClickBack");

  EXPECT_EQ(Press(*s, "enter"), "TermView.ClickBack");
  s->Advance(0.5);
  EXPECT_FALSE(s->Get("TermView").flag("active")) << "Enter closed the pop-up as a tap on its control does";
  EXPECT_EQ(Press(*s, "enter"), "") << "the closed pop-up's control took the focus with it";

  s->HostCalls();
  ASSERT_TRUE(TabTo(*s, "MainView.ClickConnect"));
  EXPECT_EQ(Press(*s, "space"), "MainView.ClickConnect");
  EXPECT_EQ(s->HostCalls(), std::vector<std::string>{kConnectJp}) << "Space connects as a tap does";
}

TEST_F(HomeE2e, ATapDropsTheKeyboardFocusAndBadKeysAreRefused) {
  auto s = Run();
  s->ToHome();
  ASSERT_TRUE(TabTo(*s, "MainApp.ShowSpeedTestView"));
  ASSERT_EQ(s->Tap("MainView.ClickTab", 1), "MainView.ClickTab");
  EXPECT_EQ(Press(*s, "enter"), "") << "after a tap the keyboard works on nothing";

  const e2e::Answer bad = s->program().call("key", R"("key":"ctrl+tab")");
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(bad.text("error"), R"(unknown key "ctrl+tab" (back, tab, shift+tab, enter, space))");
}

}  // namespace
}  // namespace home_e2e
