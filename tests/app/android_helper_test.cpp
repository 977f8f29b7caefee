// The host event receiver: every host message with what it changes and logs (the number format of the
// payloads included), the no-controller rule, the stored-callback rules as the host drives them, the
// progress-then-advert timing on the manual clock, a failing host call and survival across scenes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "src/ads/ad_control.hpp"
#include "src/bridge/android_control.hpp"

namespace {

using app_test::AppTest;
using app_test::SceneParts;

// Relay log lines: the first for completion, the second for skip and error reports.
constexpr const char* kSucc = "AndroidControl call succ";
constexpr const char* kFail = "AndroidControl call Fail";

// Log lines; one ending in '*' matches any line that starts with the rest.
void ExpectLog(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
  // Keeps actual[i] in range in the loop below. A failed ASSERT returns from this helper only, so
  // the calling test carries on with its next statement.
  ASSERT_EQ(actual.size(), expected.size()) << ::testing::PrintToString(actual);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::string& want = expected[i];
    // The test for empty text comes first because back() needs a character. An expected "" is a
    // real line: an empty connect payload is logged as one.
    if (!want.empty() && want.back() == '*') {
      // A search backwards from position 0 can match only at the start, which makes this a prefix
      // test; the result is 0 on a match. The final '*' is cut off first.
      EXPECT_EQ(actual[i].rfind(want.substr(0, want.size() - 1), 0), 0U) << actual[i];
    } else {
      EXPECT_EQ(actual[i], want);
    }
  }
}

class Receiver : public AppTest {
 protected:
  // Loads the main scene before each test of this suite; ReceiverWithoutController leaves this
  // out, so that its tests can choose the scene themselves.
  void SetUp() override { StartBare(); }
};

TEST_F(Receiver, MessagesTable) {
  // Before every row: connecting, rates 7 and 9, so that "changes nothing" is visible.
  constexpr std::int32_t kBefore = 1;
  // No accepted message in the table yields state 1, download 7 or upload 9 by itself, so these
  // values after a report mean that it left them alone.
  constexpr float kDownBefore = 7.0F;
  constexpr float kUpBefore = 9.0F;
  struct Row {
    const char* name;
    const char* message;
    std::string payload;
    // An integer and not a ConnectState, because the receiver passes on numbers such as 7 and -1
    // unchanged.
    std::int32_t state;
    // The rate is the reported difference divided by 1024: 2048 gives 2.0, 512 gives 0.5 and 3
    // gives 0.0029296875. These results are exact as floats, so they can be compared with
    // EXPECT_EQ. The upper limit 2147483647 rounds to 2147483648 as a float, hence 2097152.
    float download;
    float upload;
    std::vector<std::string> log;
    std::vector<std::string> sent;
  };
  // The connect message logs its payload before parsing it, so a refused one leaves two lines. The
  // speed message logs "SpeedInfo" only once parsing has succeeded, so a refused one leaves just
  // the failure line.
  const std::string refused_connect = "host message ConnectCallback failed: *";
  const std::string refused_speed = "host message SpeedCallback failed: *";
  // A missing number counts as 0, but one that is present must be written as a plain integer
  // within 32 bits: 2.0, 2e0, "2", null and 2147483648 are refused. Names are matched by case, and
  // unknown members are skipped whatever they hold. In is a known member, so 2.5 there refuses the
  // whole report although no rate uses it. A refused report changes nothing, not even the rate
  // whose own number was valid. Only state 2 brings the two host calls, the interstitial before
  // the banner.
  const std::vector<Row> rows = {
      {"connected", "ConnectCallback", R"({"tp":2})", 2, kDownBefore, kUpBefore, {R"({"tp":2})", "ConnectType"},
       {R"({"call":"showIntAd","args":["connect_success"]})", R"({"call":"showBannerAd","args":[0]})"}},
      {"not_connected", "ConnectCallback", R"({"tp":0})", 0, kDownBefore, kUpBefore, {R"({"tp":0})", "ConnectType"}, {}},
      {"unknown_state_passed_on", "ConnectCallback", R"({"tp":7})", 7, kDownBefore, kUpBefore, {R"({"tp":7})", "ConnectType"}, {}},
      {"negative_state_passed_on", "ConnectCallback", R"({"tp":-1})", -1, kDownBefore, kUpBefore, {R"({"tp":-1})", "ConnectType"}, {}},
      {"missing_tp_is_0", "ConnectCallback", R"({"state":2})", 0, kDownBefore, kUpBefore, {R"({"state":2})", "ConnectType"}, {}},
      {"tp_name_is_case_sensitive", "ConnectCallback", R"({"TP":2})", 0, kDownBefore, kUpBefore, {R"({"TP":2})", "ConnectType"}, {}},
      {"tp_with_fraction", "ConnectCallback", R"({"tp":2.0})", kBefore, kDownBefore, kUpBefore, {R"({"tp":2.0})", refused_connect}, {}},
      {"tp_as_string", "ConnectCallback", R"({"tp":"2"})", kBefore, kDownBefore, kUpBefore, {R"({"tp":"2"})", refused_connect}, {}},
      {"tp_with_exponent", "ConnectCallback", R"({"tp":2e0})", kBefore, kDownBefore, kUpBefore, {R"({"tp":2e0})", refused_connect}, {}},
      {"tp_out_of_range", "ConnectCallback", R"({"tp":2147483648})", kBefore, kDownBefore, kUpBefore, {R"({"tp":2147483648})", refused_connect}, {}},
      {"tp_null", "ConnectCallback", R"({"tp":null})", kBefore, kDownBefore, kUpBefore, {R"({"tp":null})", refused_connect}, {}},
      {"connect_not_json", "ConnectCallback", "tp=2", kBefore, kDownBefore, kUpBefore, {"tp=2", refused_connect}, {}},
      {"connect_empty_payload", "ConnectCallback", "", kBefore, kDownBefore, kUpBefore, {"", refused_connect}, {}},
      {"connect_trailing_text", "ConnectCallback", R"({"tp":2} {})", kBefore, kDownBefore, kUpBefore, {R"({"tp":2} {})", refused_connect}, {}},
      {"speed", "SpeedCallback", R"({"In":100,"Out":200,"diffIn":2048,"diffOut":512})", kBefore, 2.0F, 0.5F, {"SpeedInfo"}, {}},
      {"speed_without_diffOut", "SpeedCallback", R"({"diffIn":2048})", kBefore, 2.0F, 0.0F, {"SpeedInfo"}, {}},
      {"speed_empty_object", "SpeedCallback", "{}", kBefore, 0.0F, 0.0F, {"SpeedInfo"}, {}},
      {"speed_skips_other_members", "SpeedCallback", R"({"diffIn":3,"diffOut":1,"extra":2.5,"DiffIn":"x"})", kBefore,
       0.0029296875F, 0.0009765625F, {"SpeedInfo"}, {}},
      {"speed_32_bit_limits", "SpeedCallback", R"({"diffIn":2147483647,"diffOut":-2147483648})", kBefore, 2097152.0F,
       -2097152.0F, {"SpeedInfo"}, {}},
      {"diffIn_with_fraction", "SpeedCallback", R"({"diffIn":2048.0,"diffOut":512})", kBefore, kDownBefore, kUpBefore, {refused_speed}, {}},
      {"diffIn_as_string", "SpeedCallback", R"({"diffIn":"2048","diffOut":512})", kBefore, kDownBefore, kUpBefore, {refused_speed}, {}},
      {"diffIn_with_exponent", "SpeedCallback", R"({"diffIn":1e3,"diffOut":512})", kBefore, kDownBefore, kUpBefore, {refused_speed}, {}},
      {"diffIn_out_of_range", "SpeedCallback", R"({"diffIn":2147483648,"diffOut":512})", kBefore, kDownBefore, kUpBefore, {refused_speed}, {}},
      {"diffIn_null", "SpeedCallback", R"({"diffIn":null,"diffOut":512})", kBefore, kDownBefore, kUpBefore, {refused_speed}, {}},
      {"diffOut_below_range", "SpeedCallback", R"({"diffIn":2048,"diffOut":-2147483649})", kBefore, kDownBefore, kUpBefore, {refused_speed}, {}},
      {"unused_In_is_still_checked", "SpeedCallback", R"({"In":2.5,"diffIn":2048,"diffOut":512})", kBefore, kDownBefore, kUpBefore, {refused_speed}, {}},
      {"speed_not_an_object", "SpeedCallback", "[2048,512]", kBefore, kDownBefore, kUpBefore, {refused_speed}, {}},
      {"location", "LocationCallback", R"({"country":"DE"})", kBefore, kDownBefore, kUpBefore, {}, {}},
      {"sdk_info_with_nothing_stored", "GetSdkInfo", "sdk 1.2", kBefore, kDownBefore, kUpBefore, {}, {}},
      {"ad_complete", "AdCompleteCallback", "", kBefore, kDownBefore, kUpBefore, {kSucc}, {}},
      {"ad_skip", "AdSkipCallback", "", kBefore, kDownBefore, kUpBefore, {kFail}, {}},
      {"ad_error", "AdErrorCallback", "ignored", kBefore, kDownBefore, kUpBefore, {kFail}, {}},
      {"ad_close", "AdCloseCallback", "", kBefore, kDownBefore, kUpBefore, {}, {}},
      {"ad_ready", "AdReadyCallback", "", kBefore, kDownBefore, kUpBefore, {}, {}},
      {"progress_ad", "ProgressAdCallback", "", kBefore, kDownBefore, kUpBefore, {}, {R"({"call":"showBannerAd","args":[0]})"}},
      {"unknown_message", "ConnectStatus", R"({"tp":2})", kBefore, kDownBefore, kUpBefore,
       {"host message ConnectStatus unknown to object AndroidHelper"}, {}},
  };
  MainView& home = PageOf<MainView>("MainView");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The scene is not loaded again between rows, so the three values are put back by hand.
    home.m_ConnectState = static_cast<ConnectState>(kBefore);
    App().m_Download = kDownBefore;
    App().m_Upload = kUpBefore;
    Calls();
    TakeLog();

    Send(row.message, row.payload);

    EXPECT_EQ(static_cast<std::int32_t>(home.m_ConnectState), row.state);
    EXPECT_EQ(App().m_Download, row.download);
    EXPECT_EQ(App().m_Upload, row.upload);
    ExpectLog(TakeLog(), row.log);
    EXPECT_EQ(Calls(), row.sent);
    // Checked after all rows, but it matters most for GetSdkInfo: with no request stored, its text
    // is dropped.
    EXPECT_EQ(AdControl::Instance().m_AdInfo->SDKInfo(), "");
  }
}

TEST_F(Receiver, TrafficReportAnimatesAllThreeReadoutsAlsoOnHiddenPages) {
  // The two pages must really be hidden, or the readouts below would prove nothing about hidden
  // pages.
  ASSERT_FALSE(Page("ConnectSuccessView").active_self());
  ASSERT_FALSE(Page("SpeedTestView").active_self());
  Send("SpeedCallback", R"({"In":0,"Out":0,"diffIn":2048,"diffOut":512})");
  // Half of the animation at 60 frames a second; the text must not show the final value yet. The
  // next 30 frames complete the second.
  Frames(30);
  EXPECT_NE(Text(Page("MainView"), "Download"), "2.00kb/s");
  Frames(30);
  for (const char* page : {"MainView", "ConnectSuccessView", "SpeedTestView"}) {
    SCOPED_TRACE(page);
    EXPECT_EQ(Text(Page(page), "Download"), "2.00kb/s");
    EXPECT_EQ(Text(Page(page), "Upload"), "0.50kb/s");
  }
}

TEST_F(Receiver, SdkInfoAnswerGoesToTheStoredRequest) {
  std::vector<std::string> seen;
  AdControl::Instance().GetAdInfo([&seen](const std::string& info) { seen.push_back(info); });
  Send("GetSdkInfo", "sdk 1.2");
  // The request is still stored after the first answer, so the empty one reaches it too and
  // replaces "sdk 1.2" in the record.
  Send("GetSdkInfo", "");
  EXPECT_EQ(seen, (std::vector<std::string>{"sdk 1.2", ""}));
  EXPECT_EQ(AdControl::Instance().m_AdInfo->SDKInfo(), "");
}

TEST_F(Receiver, StoredCallbacksRunOnEveryReportUntilAFormOverwritesThem) {
  std::vector<std::string> seen;
  const auto note = [&seen](std::string tag) { return [&seen, tag] { seen.push_back(tag); }; };
  AdControl::Instance().ShowRwAd("bonus", note("complete"), note("close"), note("fail"));
  Send("AdCompleteCallback");
  Send("AdCompleteCallback");
  Send("AdErrorCallback");
  Send("AdSkipCallback");
  // The skip report adds no entry because the rewarded form stores no skip callback; it shows only
  // as the last log line below.
  EXPECT_EQ(seen, (std::vector<std::string>{"complete", "complete", "fail"}));
  ExpectLog(TakeLog(), {kSucc, kSucc, kFail, kFail});

  // The splash request empties completion and error but leaves the rewarded request's close step.
  seen.clear();
  AdControl::Instance().ShowSplash("open");
  Send("AdCompleteCallback");
  Send("AdErrorCallback");
  Send("AdCloseCallback");
  Send("AdCloseCallback");
  // Completion and error find empty fields and only log, while the close callback of the earlier
  // request runs for both reports without a log line.
  EXPECT_EQ(seen, (std::vector<std::string>{"close", "close"}));
  ExpectLog(TakeLog(), {kSucc, kFail});

  seen.clear();
  AndroidControl::Instance().CallAndroidFunc("loadAd", std::string("slot"), note("ready"));
  Send("AdReadyCallback");
  Send("AdReadyCallback");
  EXPECT_EQ(seen, (std::vector<std::string>{"ready", "ready"}));
}

TEST_F(Receiver, TwoProgressReportsHalfASecondApartGiveTwoLoadingAdsHalfASecondApart) {
  Calls();
  // Sending a message takes one frame, so the first report is handled in the frame after the
  // current one.
  const std::int64_t first = clock.frame() + 1;
  Send("ProgressAdCallback");
  EXPECT_TRUE(Page("ProgressAdView").active_self());
  EXPECT_EQ(Text(Page("ProgressAdView"), "Content"), "Loading");
  // Brings the clock to first + 29; the frame taken by the next report makes it first + 30, half a
  // second later.
  Frames(29);
  Send("ProgressAdCallback");
  const std::int64_t second = clock.frame();
  ASSERT_EQ(second - first, 30);
  // Stops at first + 59, one frame before the first advert is due. From first + 30 that is 29
  // frames.
  Frames(static_cast<int>(first + 59 - clock.frame()));
  // Turns a frame number into seconds at 60 frames a second. The times are compared as exact
  // doubles, so this must round as the clock does.
  const auto frame_time = [](std::int64_t frame) { return static_cast<double>(frame) / 60.0; };
  std::vector<std::pair<std::string, double>> calls;
  // Reads the record directly because the times are needed. Reading does not empty it, so the
  // second pass below finds the two banners again.
  for (const auto& c : host.record().calls()) {
    calls.emplace_back(engine::host_call_line(c.method, c.args), c.time);
  }
  const std::string banner = R"({"call":"showBannerAd","args":[0]})";
  const std::string loading = R"({"call":"showIntAd","args":["loading"]})";
  EXPECT_EQ(calls, (std::vector<std::pair<std::string, double>>{{banner, frame_time(first)}, {banner, frame_time(second)}}));

  Frames(1);  // 1.0 s after the first report
  // The clock goes from first + 60 to first + 89 here and to first + 90 with the next frame, which
  // is second + 60.
  Frames(29);
  Frames(1);  // 1.0 s after the second
  calls.clear();
  for (const auto& c : host.record().calls()) {
    calls.emplace_back(engine::host_call_line(c.method, c.args), c.time);
  }
  EXPECT_EQ(calls, (std::vector<std::pair<std::string, double>>{{banner, frame_time(first)},
                                                               {banner, frame_time(second)},
                                                               {loading, frame_time(first + 60)},
                                                               {loading, frame_time(second + 60)}}));
  // Two more seconds add nothing: a report schedules one advert and does not repeat it, so the
  // total stays at two banners and two adverts.
  Frames(120);
  EXPECT_EQ(host.record().calls().size(), 4U);
}

TEST_F(Receiver, ARefusedBannerEndsTheProgressReportBeforeTheAdvertIsScheduled) {
  // Refuses this one method only, so an advert scheduled in spite of the failure would still get
  // through and be seen.
  host.refused = "showBannerAd";
  TakeLog();
  Send("ProgressAdCallback");
  // The page is shown before the banner is requested, so it stays visible when the request fails.
  EXPECT_TRUE(Page("ProgressAdView").active_self());
  ExpectLog(TakeLog(), {"host message ProgressAdCallback failed: host refused showBannerAd"});
  // Twice the 60 frames after which the advert would be due. The refused banner is not in the list
  // either.
  Frames(120);
  EXPECT_EQ(Calls(), std::vector<std::string>{});
}

TEST_F(Receiver, ARefusedHostCallKeepsTheCallbacksItsFormStored) {
  host.refused = "showRwAd";
  std::vector<std::string> seen;
  // Called directly, the operation passes the exception to its caller; when the host's message
  // sets off the call, the receiver turns it into a log line.
  EXPECT_THROW(AdControl::Instance().ShowRwAd("bonus", [&seen] { seen.push_back("complete"); },
                                              [&seen] { seen.push_back("close"); }, {}),
               engine::HostCallError);
  Send("AdCompleteCallback");
  Send("AdCloseCallback");
  EXPECT_EQ(seen, (std::vector<std::string>{"complete", "close"}));
}

// Loads no scene up front, since the tests need incomplete scenes or one loaded before the main
// scene.
class ReceiverWithoutController : public AppTest {};

TEST_F(ReceiverWithoutController, ReportsBeforeTheMainSceneChangeNothing) {
  struct Row {
    const char* message;
    const char* payload;
  };
  const std::vector<Row> rows = {
      {"ConnectCallback", R"({"tp":2})"}, {"SpeedCallback", R"({"diffIn":2048,"diffOut":512})"}, {"ProgressAdCallback", ""}};
  // The first set lacks the controller, the second has it but lacks the home page; either gap is
  // enough for a report to be ignored.
  for (SceneParts parts : {SceneParts{false, true, true}, SceneParts{true, false, true}}) {
    StartBare(parts);
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.message) + (parts.controller ? " without home page" : " without controller"));
      TakeLog();
      Send(row.message, row.payload);
      // Goes past the 60 frames of the advert delay, so an advert scheduled by ProgressAdCallback
      // would show up in the calls.
      Frames(90);
      std::vector<std::string> expected;
      // The connect message logs its payload before it looks for the controller; the other two
      // leave only the line saying that they were ignored.
      if (std::string(row.message) == "ConnectCallback") {
        expected.push_back(row.payload);
      }
      expected.push_back("AndroidHelper: " + std::string(row.message) + " ignored, there is no controller or home page yet");
      ExpectLog(TakeLog(), expected);
      EXPECT_EQ(Calls(), std::vector<std::string>{});
      EXPECT_FALSE(Page("ProgressAdView").active_self());
      EXPECT_EQ(PageOf<MainView>("MainView").m_ConnectState, ConnectState::NO_CONNECT);
    }
  }
}

TEST_F(ReceiverWithoutController, TheReceiverSurvivesTheLoadOfTheMainScene) {
  engine.tree().load_scene("Splash");
  engine.run_frame();
  // Drops what loading the scene may have logged, leaving only the lines of the message.
  TakeLog();
  Send("ConnectCallback", R"({"tp":2})");
  ExpectLog(TakeLog(), {R"({"tp":2})", "AndroidHelper: ConnectCallback ignored*"});

  // The main scene of this test brings no receiver of its own: the splash's one takes the messages.
  StartBare(SceneParts{true, true, false});
  // The receiver found here can only be the one from the splash scene; without it the next message
  // would have no object to go to.
  ASSERT_NE(engine.tree().find_root("AndroidHelper"), nullptr);
  Send("ConnectCallback", R"({"tp":2})");
  EXPECT_EQ(PageOf<MainView>("MainView").m_ConnectState, ConnectState::CONNECTED);
  Send("AdSkipCallback");
  // The log was last emptied before the main scene was loaded, so this also shows that the load
  // itself logs nothing.
  ExpectLog(TakeLog(), {R"({"tp":2})", "ConnectType", kFail});
}

TEST_F(ReceiverWithoutController, AReceiverBelowTheRootsIsReported) {
  // Here Canvas is the root and the receiver its child, which gives the path Canvas/AndroidHelper
  // in the expected line.
  engine.tree().register_scene("Nested", [](engine::SceneTree& tree) {
    tree.add_root("Canvas").add_child("AndroidHelper").add_component<AndroidHelper>();
  });
  // No frame is run afterwards, so the misplaced receiver has to be reported during the load
  // itself.
  engine.tree().load_scene("Nested");
  ExpectLog(TakeLog(), {"AndroidHelper on Canvas/AndroidHelper: the receiver must sit on a root object"});
}

}  // namespace
