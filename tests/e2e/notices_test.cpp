// The notice strip through the real binary: each trigger (a failed attempt, no host, the start-up catalogue
// missing, a long connect) shows its line at the top for about 3 s without taking taps, a user's own
// disconnect shows nothing, and the server card's retry asks for the catalogue again.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/home_session.hpp"

namespace {

using home_e2e::CatalogueService;
using home_e2e::HomeE2e;
using home_e2e::Session;

constexpr const char* kStrip = "MainApp.m_NoticeStrip";
constexpr const char* kStripText = "Canvas/Notice/Text";

bool NoticeShown(Session& s) { return s.Visible(kStrip); }

TEST_F(HomeE2e, AnAttemptThatEndsUnconnectedIsToldAndTheStripTakesNoTap) {
  auto s = Run();
  s->ToHome();
  s->Tap("MainView.ClickConnect");
  s->Report(1);
  EXPECT_FALSE(NoticeShown(*s));
  s->Report(0);
  ASSERT_TRUE(NoticeShown(*s));
  EXPECT_EQ(s->Text(kStripText), "Could not connect to jp");
  s->Advance(0.5);
  const e2e::Answer answer = s->Get(kStrip);
  EXPECT_NEAR(home_e2e::Number(answer.at("rect").at(1)), 960.0 - 850.0 - 65.0, 1e-3)
      << "slid in to the top of the screen";

  // The menu lies under the strip: it still opens the settings page.
  EXPECT_EQ(s->Tap("MainApp.ShowSetUpView"), "MainApp.ShowSetUpView");
  s->Back();

  s->Advance(3.0);
  EXPECT_FALSE(NoticeShown(*s)) << "gone after about 3 s";

  // A host that refuses straight away, with no connecting report, is a failed attempt too.
  s->Tap("MainView.ClickConnect");
  s->Report(0);
  EXPECT_TRUE(NoticeShown(*s));
}

TEST_F(HomeE2e, AUsersOwnDisconnectIsNotANotice) {
  auto s = Run();
  s->ToHome();
  struct Row {
    const char* name;
    int reached;  // the state the host reports before the user taps again
  };
  for (const Row row : {Row{"cancelled while connecting", 1}, Row{"disconnected once connected", 2}}) {
    SCOPED_TRACE(row.name);
    s->Tap("MainView.ClickConnect");
    s->Report(1);
    if (row.reached == 2) {
      s->Report(2);
      s->Back();
      s->Advance(0.5);
    }
    EXPECT_EQ(s->Tap("MainView.ClickConnect"), "MainView.ClickConnect");
    s->Report(0);
    EXPECT_EQ(s->Text("MainView.m_txtVpnState"), "status: not connect");
    EXPECT_FALSE(NoticeShown(*s));
    s->Advance(4.0);
    EXPECT_FALSE(NoticeShown(*s));
  }
}

TEST_F(HomeE2e, ConnectingLongIsToldOncePerAttempt) {
  auto s = Run();
  s->ToHome();
  s->Tap("MainView.ClickConnect");
  s->Report(1);  // its frame starts the wait
  s->Frames(30 * 60 - 1);
  EXPECT_FALSE(NoticeShown(*s)) << "not before 30 s";
  s->Frames(1);
  ASSERT_TRUE(NoticeShown(*s));
  EXPECT_EQ(s->Text(kStripText), "Still connecting…");
  s->Report(1);  // the same attempt, reported again
  s->Advance(4.0);
  EXPECT_FALSE(NoticeShown(*s));
  s->Advance(60.0);
  EXPECT_FALSE(NoticeShown(*s)) << "once per attempt";

  s->Report(2);
  s->Report(0);
  s->Advance(4.0);
  s->Report(1);  // a new attempt the host began
  s->Advance(29.0);
  s->Report(2);
  s->Advance(5.0);
  EXPECT_FALSE(NoticeShown(*s)) << "connected in time";
}

TEST(NoticeSettingsE2e, TheStillConnectingTimeIsASetting) {
  e2e::TempDir dir;
  CatalogueService catalogue(dir.path());
  std::string config;
  {
    std::ifstream in(catalogue.config());
    config.assign(std::istreambuf_iterator<char>(in), {});
  }
  config.insert(config.size() - 1, R"(,"notices":{"still_connecting_seconds":5})");
  std::ofstream(catalogue.config()) << config;
  Session s(dir.path() / "data", catalogue.config());
  s.ToHome();
  s.Tap("MainView.ClickConnect");
  s.Report(1);
  s.Frames(5 * 60 - 1);
  EXPECT_FALSE(NoticeShown(s));
  s.Frames(1);
  EXPECT_TRUE(NoticeShown(s));
  EXPECT_EQ(s.Text(kStripText), "Still connecting…");
}

TEST_F(HomeE2e, ConnectingWithoutAHostIsTold) {
  struct Row {
    const char* name;
    std::string host;
  };
  for (const Row& row : {Row{"desktop without a host", "none"}, Row{"a host that has exited", "exec:exit 0"}}) {
    SCOPED_TRACE(row.name);
    auto s = Run(row.host);
    s->ToMainWithCatalogue();
    s->CloseTerms();
    s->Advance(4.0);  // past any notice of the start-up's own calls
    EXPECT_EQ(s->Tap("MainView.ClickConnect"), "MainView.ClickConnect");
    ASSERT_TRUE(NoticeShown(*s));
    EXPECT_EQ(s->Text(kStripText), "No VPN service on this device");
    EXPECT_EQ(s->Text("MainView.m_txtVpnState"), "status: not connect");
  }
}

TEST(NoticeLanguageE2e, NoticesAndCountryNamesFollowTheLanguage) {
  e2e::TempDir dir;
  CatalogueService catalogue(dir.path());
  std::vector<std::string> args = home_e2e::Args(dir.path() / "data", catalogue.config(), std::string("record"));
  args.insert(args.end(), {"--language", "fr"});
  Session s(args);
  s.ToHome();
  EXPECT_EQ(s.Text("MainView.m_Country"), "jp") << "the code stays as the catalogue sends it";
  EXPECT_EQ(s.Text("MainView.m_CountryName"), "Japon");
  s.Tap("MainView.ClickConnect");
  s.Report(0);
  EXPECT_EQ(s.Text(kStripText), "Connexion \u00e0 jp impossible");
}

// The start-up catalogue missing: the strip says so and the server card offers a retry in place of its hint.
class CatalogueRetryE2e : public ::testing::TestWithParam<test_support::Answer> {
 protected:
  CatalogueRetryE2e() : catalogue(dir.path()) { catalogue.server().answer("/", GetParam()); }
  e2e::TempDir dir;
  CatalogueService catalogue;
};

TEST_P(CatalogueRetryE2e, TheCardRetriesAndTheAnswerRuleApplies) {
  Session s(dir.path() / "data", catalogue.config());
  s.Advance(5.0);
  const auto deadline = std::chrono::steady_clock::now() + e2e::kDeadline;
  while (!s.Visible("MainView.m_CatalogueRetry")) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << s.program().stderr_text();
    s.Frames(1);
  }
  EXPECT_TRUE(NoticeShown(s));
  EXPECT_EQ(s.Text(kStripText), "Could not load servers. Tap to retry");
  EXPECT_EQ(s.Text("MainView.m_CatalogueRetry"), "Could not load servers. Tap to retry");
  EXPECT_FALSE(s.Visible("MainView.m_Hint"));
  // A quick refusal can come while the terms pop-up is still growing in, when its close control is not yet on
  // screen.
  s.Advance(0.5);
  s.CloseTerms();

  const std::size_t asked = catalogue.server().requests().size();
  catalogue.server().answer("/", test_support::Answer{
      200, R"({"ret":"200","data":"{\"nodes\":[{\"c\":\"jp\",\"i\":\"10.9.8.7\",\"p\":1194}],\"recommend\":{\"c\":\"jp\",\"i\":\"10.9.8.7\",\"p\":1194}}"})",
      "application/json"});
  EXPECT_EQ(s.Tap("MainApp.RetryCatalogue"), "MainApp.RetryCatalogue");
  EXPECT_FALSE(s.Visible("MainView.m_CatalogueRetry")) << "one request per tap";
  while (s.Field("MainApp.m_NodeData") == "\"\"") {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << s.program().stderr_text();
    s.Frames(1);
  }
  EXPECT_EQ(catalogue.server().requests().size(), asked + 1);
  EXPECT_EQ(catalogue.server().requests().back().body, R"( {"actionId": 30008,"data":{"appid":"3D8A60C"}})");
  EXPECT_EQ(s.Text("MainView.m_Country"), "jp");
  EXPECT_FALSE(s.Visible("MainView.m_CatalogueRetry"));
  EXPECT_TRUE(s.Visible("MainView.m_Hint"));
}

INSTANTIATE_TEST_SUITE_P(Answers, CatalogueRetryE2e,
                         ::testing::Values(test_support::Answer{200, R"({"ret":"500"})", "application/json"},
                                           test_support::Answer{503, "busy", "text/plain"}),
                         [](const auto& info) { return info.index == 0 ? "refused" : "failed"; });

}  // namespace
