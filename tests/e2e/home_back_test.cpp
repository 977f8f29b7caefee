// The Back key through the real binary on each kind of topmost page: the home page (nothing), a sliding
// page (slides out, and a second Back during the slide-out starts the slide-out again from where the page
// is), the terms pop-up (shrinks away) and the progress overlay (nothing, after which the page below
// answers again).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/home_session.hpp"

namespace {

using home_e2e::HomeE2e;

double X(home_e2e::Session& s, std::string_view page) {
  const e2e::Answer answer = s.Get(page);
  return home_e2e::Number(answer.at("position").at(0));
}
bool OnTop(home_e2e::Session& s, std::string_view page) {
  const e2e::Answer a = s.Get(page);
  return a.flag("active") && a.number("sibling") + 1 == a.number("siblings");
}

TEST_F(HomeE2e, BackOnTheHomePageDoesNothing) {
  auto s = Run();
  s->ToHome();
  const std::string tree = s->Call("tree").line();
  s->Back();
  s->Advance(0.5);
  EXPECT_EQ(s->HostCalls(), std::vector<std::string>{});
  EXPECT_TRUE(s->Visible("MainView"));
  std::string after = s->Call("tree").line();
  // The answers carry their own ids; the trees themselves must match.
  EXPECT_EQ(tree.substr(tree.find(',')), after.substr(after.find(',')));
}

TEST_F(HomeE2e, BackSlidesASlidingPageOutAndASecondBackDuringTheSlideStartsItAgainFromWhereItIs) {
  auto s = Run();
  s->ToHome();
  s->Report(2);
  s->Advance(0.5);
  ASSERT_TRUE(OnTop(*s, "ConnectSuccessView"));
  ASSERT_EQ(X(*s, "ConnectSuccessView"), 0.0);
  s->HostCalls();

  s->Back();
  s->Frames(7);
  const double halfway = X(*s, "ConnectSuccessView");
  EXPECT_GT(halfway, 0.0);
  EXPECT_LT(halfway, 1080.0);
  EXPECT_TRUE(OnTop(*s, "ConnectSuccessView")) << "still the last child while it slides";
  s->Back();
  s->Advance(0.5);
  const e2e::Answer gone = s->Get("ConnectSuccessView");
  EXPECT_FALSE(gone.flag("active"));
  EXPECT_NEAR(home_e2e::Number(gone.at("position").at(0)), halfway + 1080.0, 1e-3) << "the second slide-out alone moved it";
  EXPECT_EQ(gone.number("sibling"), gone.number("siblings") - 2) << "hidden one place below the top";
  s->Back();
  s->Advance(0.5);
  EXPECT_TRUE(s->Visible("MainView"));
  EXPECT_EQ(s->HostCalls(), std::vector<std::string>{});
}

TEST_F(HomeE2e, BackOnThePopUpShrinksItAwayAndAcceptsTheTerms) {
  auto s = Run();
  s->ToMainWithCatalogue();
  ASSERT_TRUE(OnTop(*s, "TermView"));
  s->Back();
  EXPECT_EQ(s->Call("store").line().find(R"("Term":true)") != std::string::npos, true);
  s->Advance(0.5);
  EXPECT_FALSE(s->Get("TermView").flag("active"));
  const e2e::Answer answer = s->Get("TermView/Dialog");
  EXPECT_EQ(home_e2e::Number(answer.at("scale").at(0)), 0.0) << s->program().stderr_text();
}

TEST_F(HomeE2e, BackWhileTheOverlayIsOnTopDoesNothingThenThePageBelowAnswers) {
  auto s = Run();
  s->ToHome();
  s->Report(2);
  s->Advance(0.5);
  s->Send("ProgressAdCallback", "");
  ASSERT_TRUE(OnTop(*s, "ProgressAdView"));
  s->Back();
  s->Advance(0.3);
  EXPECT_EQ(X(*s, "ConnectSuccessView"), 0.0) << "the summary page below stays";
  EXPECT_TRUE(s->Visible("ProgressAdView"));
  s->Advance(1.0);
  ASSERT_FALSE(s->Visible("ProgressAdView"));
  ASSERT_TRUE(OnTop(*s, "ConnectSuccessView"));
  s->Back();
  s->Advance(0.5);
  EXPECT_FALSE(s->Visible("ConnectSuccessView"));
}

}  // namespace
