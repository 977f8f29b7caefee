// The controller's start-up on the real main layout against a real loopback catalogue server: the creation
// steps in their order (server choice reset, catalogue request, then the "start_app" interstitial and the
// banner), the request sent byte for byte, and what each kind of answer leaves on the home page.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "src/net/http_restful.hpp"
#include "tests/support/loopback_server.hpp"

namespace {

using app_test::IntAd;
using app_test::kBanner;
using app_test::AppTest;
using test_support::LoopbackServer;

// The space before the brace and the letters outside ASCII are there for the body comparison
// further down: trimming, re-serialising or re-encoding the text on its way to the server would
// change its bytes.
const std::string kBody = R"( {"actionId": 30008,"data":{"appid":"Ünïcode-Ä"}})";
const std::string kCatalogue =
    R"({"nodes":[{"c":"de","i":"10.1.1.1","p":443},{"c":"jp","i":"10.2.2.2","p":8443}],"recommend":{"c":"de","i":"10.1.1.1","p":443}})";

// The catalogue travels as JSON text inside a JSON string, so its quotes are escaped: {"c":"de"}
// goes in as {\"c\":\"de\"}. Quotes are the sole characters escaped, so data must hold no
// backslash and no control character.
std::string Envelope(const std::string& ret, const std::string& data) {
  std::string escaped;
  for (const char ch : data) {
    escaped += ch == '"' ? std::string("\\\"") : std::string(1, ch);
  }
  return R"({"ret":")" + ret + R"(","data":")" + escaped + R"(","actionId":"30008"})";
}

class StartUp : public AppTest {
 protected:
  // The server is a member and so already constructed when gtest calls SetUp; its URL has to be in
  // the catalogue settings before a test calls Start, which sends the request.
  void SetUp() override {
    UseHttp();
    catalogue = {server.url("/"), kBody};
  }
  /// Starts and waits until the start-up's catalogue request has been answered.
  void StartAndAwaitCatalogue() {
    // An ASSERT in a helper returns from the helper alone. After a time-out the test body goes on,
    // and its own checks then fail as well.
    Start();
    ASSERT_TRUE(RunUntil([] { return HttpRestful::Instance().waiting_tasks() == 0; }));
  }
  std::string Country() { return LabelAt("Canvas/Pages/MainView/Server/Country").text(); }
  std::string Flag() { return ImageAt("Canvas/Pages/MainView/Server/CountryIcon").picture(); }

  LoopbackServer server;
};

TEST_F(StartUp, ResetsTheServerChoiceAndSendsTheCatalogueRequestBeforeTheAdverts) {
  // A value other than 0 is stored first, so that the 0 seen later can only come from the reset at
  // start-up.
  engine.store().set_int("VpnSelect", 5);
  std::vector<std::string> seen;
  // The hook samples the state at the moment of each host call, which turns the order of the steps
  // into text: "VpnSelect 0" shows the reset came earlier, and "1 request waiting" shows the
  // request was already under way and not yet dealt with.
  host.on_call = [&](std::string_view method) {
    seen.push_back(std::string(method) + " with VpnSelect " + std::to_string(engine.store().get_int("VpnSelect", -1)) +
                   " and " + std::to_string(HttpRestful::Instance().waiting_tasks()) + " request waiting");
  };
  server.answer("/", {200, Envelope("200", kCatalogue), "application/json"});
  StartAndAwaitCatalogue();
  EXPECT_EQ(seen, (std::vector<std::string>{"showIntAd with VpnSelect 0 and 1 request waiting",
                                            "showBannerAd with VpnSelect 0 and 1 request waiting"}));
  EXPECT_EQ(Calls(), (std::vector<std::string>{IntAd("start_app"), std::string(kBanner)}));
  const auto requests = server.requests();
  // This must be an ASSERT, because the lines below index the first request. A second request
  // would fail here too.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, kBody) << "byte for byte";
  EXPECT_EQ(requests[0].header("content-type"), std::optional<std::string>("application/json;charset=utf-8"));
  // The default of -1 tells a stored 0 from a key that is absent.
  EXPECT_EQ(engine.store().get_int("VpnSelect", -1), 0);
}

// Each answer and what it leaves: the held catalogue text, the selected entry and the home page.
struct AnswerRow {
  // The name becomes the last part of the test's name, so it must be unique in the table and made
  // of letters, digits and underscores.
  const char* name;
  test_support::Answer answer;
  std::string node_data;
  VpnData selected;
  const char* country;
  const char* flag;
};

// What the selection holds when no answer has changed it: both strings are present but empty and
// the port is 0. It stands above the table because globals of one source file are initialised in
// the order of their definition, and the rows copy it.
const VpnData kLayoutsEntry{std::string(), std::string(), 0};

// A refusal and an HTTP error differ. The refused row arrives with HTTP status 200 and "500"
// inside the envelope: its catalogue is not kept, yet the selection becomes US while the home page
// still shows nothing. With HTTP status 500 even the selection stays as it was.
const AnswerRow kAnswerRows[] = {
    {"accepted_selects_the_recommended_server", {200, Envelope("200", kCatalogue), "application/json"}, kCatalogue,
     VpnData{std::string("de"), std::string("10.1.1.1"), 443}, "de", "Texture/UI/DE"},
    {"refused_falls_back_to_us_without_a_repaint", {200, Envelope("500", kCatalogue), "application/json"}, "",
     VpnData{std::string("US"), std::string(), 0}, "", ""},
    {"http_error_changes_nothing", {500, "busy", "text/plain"}, "", kLayoutsEntry, "", ""},
    {"unreadable_envelope_changes_nothing", {200, "not json", "text/plain"}, "", kLayoutsEntry, "", ""},
};

class StartUpAnswer : public StartUp, public ::testing::WithParamInterface<AnswerRow> {};

TEST_P(StartUpAnswer, LeavesTheCatalogueAndTheHomePageAsItShould) {
  const AnswerRow& row = GetParam();
  server.answer("/", row.answer);
  StartAndAwaitCatalogue();
  EXPECT_EQ(App().m_NodeData, row.node_data);
  EXPECT_EQ(App().m_VpnData, row.selected);
  EXPECT_EQ(Country(), row.country);
  EXPECT_EQ(Flag(), row.flag);
}

INSTANTIATE_TEST_SUITE_P(Answers, StartUpAnswer, ::testing::ValuesIn(kAnswerRows),
                         [](const ::testing::TestParamInfo<AnswerRow>& info) { return std::string(info.param.name); });

TEST_F(StartUp, TheHomePageIsUsableBeforeTheAnswer) {
  // The answer is held back until release, so the tap below surely happens while the request is
  // still open.
  server.answer_when_released("/", {200, Envelope("200", kCatalogue), "application/json"});
  Start();
  // Calls hands over the recorded calls and empties the record. Dropping the start-up's adverts
  // here leaves the tap's own call for the next check.
  Calls();
  Tap("MainView.ClickConnect");
  EXPECT_EQ(Calls(), std::vector<std::string>{R"({"call":"connectVpn","args":["{\"c\":\"\",\"i\":\"\",\"p\":0}"]})"});
  server.release("/");
  // The late answer must still be applied after the tap: the wait ends once the home page shows
  // the recommended "de".
  ASSERT_TRUE(RunUntil([&] { return Country() == "de"; }));
}

class NoCatalogueEndpoint : public AppTest {};

TEST_F(NoCatalogueEndpoint, TheStartUpSaysSoAndStillAsksForTheAdverts) {
  UseHttp();
  Start();
  const std::vector<std::string> log = TakeLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "MainApp: no catalogue endpoint is set, the catalogue is not requested"), log.end());
  EXPECT_EQ(Calls(), (std::vector<std::string>{IntAd("start_app"), std::string(kBanner)}));
  // Two views of the same fact: no task waits in HttpRestful and the engine has no transfer
  // running, so nothing was sent at all.
  EXPECT_EQ(HttpRestful::Instance().waiting_tasks(), 0u);
  EXPECT_FALSE(engine.http_busy());
}

}  // namespace
