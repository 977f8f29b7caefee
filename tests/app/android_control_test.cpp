// The host call bridge: what every call form sends on each platform, which stored callbacks it changes,
// which relay it runs off Android and what it logs; the relays; a host call that fails.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "src/ads/ad_control.hpp"
#include "src/bridge/android_control.hpp"

namespace {

using app_test::AppTest;

// The completion and connect relays log the first text, the skip and error relays the second;
// close, ready and SDK info log nothing.
constexpr const char* kSucc = "AndroidControl call succ";
constexpr const char* kFail = "AndroidControl call Fail";

// Callbacks that note their tag when they run.
struct Probe {
  // Tags in the order the callbacks ran, shared by all callbacks this probe hands out.
  std::vector<std::string> runs;
  // The callback holds a pointer to the probe, so it may run only while the probe lives. The tests
  // use a new probe for each row and let Prefill replace all seven fields before anything runs.
  Callback cb(std::string tag) {
    return [this, tag] { runs.push_back(tag); };
  }
  // Notes the text along with the tag: info("info") run with "x" notes "info:x".
  InfoCallback info(std::string tag) {
    return [this, tag](const std::string& text) { runs.push_back(tag + ":" + text); };
  }
};

// Must name the same seven fields as the map from Snapshot: the expected map is built from this
// list and the two are compared whole.
const std::vector<std::string> kFields = {"AdCompleteCallback", "AdSkipCallback", "AdCloseCallback", "AdErrorCallback",
                                          "AdReadyCallback",    "VpnCallback",    "SdkInfoCallback"};

// Fills every stored callback with one that notes "old".
void Prefill(AndroidControl& bridge, Probe& probe) {
  // No field starts empty, so one that a form leaves alone ("old") can be told from one that it
  // empties ("").
  bridge.AdCompleteCallback = probe.cb("old");
  bridge.AdSkipCallback = probe.cb("old");
  bridge.AdCloseCallback = probe.cb("old");
  bridge.AdErrorCallback = probe.cb("old");
  bridge.AdReadyCallback = probe.cb("old");
  bridge.VpnCallback = probe.cb("old");
  // Drops the text, so that this field also reads as plain "old" in a snapshot and not as "old:x".
  bridge.SdkInfoCallback = [&probe](const std::string&) { probe.runs.push_back("old"); };
}

// What each stored callback is now: the tag it notes when run, or "" when empty.
std::map<std::string, std::string> Snapshot(AndroidControl& bridge, Probe& probe) {
  // Takes the arguments as a pack because SdkInfoCallback needs a text while the other six
  // callbacks take none.
  const auto tag_of = [&probe](auto& stored, auto... args) -> std::string {
    if (!stored) {
      return "";
    }
    // A callback cannot be asked for its tag, so it is run and the tag read from the end of runs,
    // which is then cut back. With one tag noted before, the new one lands at index 1 and the list
    // returns to length 1, so a snapshot leaves no trace in the probe.
    const std::size_t before = probe.runs.size();
    stored(args...);
    // A callback that notes nothing gives "?", which matches neither "old" nor the "" of an empty
    // field.
    std::string tag = probe.runs.size() > before ? probe.runs.back() : "?";
    probe.runs.resize(before);
    return tag;
  };
  return {{"AdCompleteCallback", tag_of(bridge.AdCompleteCallback)},
          {"AdSkipCallback", tag_of(bridge.AdSkipCallback)},
          {"AdCloseCallback", tag_of(bridge.AdCloseCallback)},
          {"AdErrorCallback", tag_of(bridge.AdErrorCallback)},
          {"AdReadyCallback", tag_of(bridge.AdReadyCallback)},
          {"VpnCallback", tag_of(bridge.VpnCallback)},
          {"SdkInfoCallback", tag_of(bridge.SdkInfoCallback, std::string("x"))}};
}

// What a form leaves behind where no host call is made: the callbacks its relay ran and the lines
// logged. Empty braces in a row mean that the form does nothing visible there.
struct OffAndroid {
  std::vector<std::string> runs;
  std::vector<std::string> log;
};

// One call form with one set of arguments. The fields map has no platform of its own, because a
// form stores the same callbacks on all three platforms, even where it neither calls the host nor
// runs a relay.
struct FormRow {
  const char* name;
  std::function<void(AndroidControl&, Probe&)> call;
  /// Host protocol lines sent on Android.
  std::vector<std::string> sent;
  /// Stored callbacks the form changes, with the tag of the new one ("" for emptied); all others keep "old".
  std::map<std::string, std::string> fields;
  // Kept apart from desktop because forms 4 and 5 run the completion relay on desktop only, while
  // form 7 runs the connect relay on both.
  OffAndroid ios;
  OffAndroid desktop;
};

// Travels as one text argument, so the sent line holds it as a JSON string with escaped quotes and
// not as a nested object.
const std::string kConnectJson = R"({"c":"de","i":"10.0.0.1","p":443})";

// Both table tests share this list, which is built on the first call; the entries receive the
// bridge and probe as arguments and so are tied to no single run. Empty text is not treated alike
// by the forms: form 2 and the start mission form send it as "", while forms 4 and 6 and the
// second text of form 8 leave the argument out. Callbacks passed empty are stored as such, which
// clears the field: form 4 with two empty callbacks turns both "old" entries into "".
const std::vector<FormRow>& Rows() {
  static const std::vector<FormRow> rows = {
      {"form1_method_alone", [](AndroidControl& b, Probe&) { b.CallAndroidFunc("disconnectVpn"); },
       {R"({"call":"disconnectVpn","args":[]})"}, {}, {}, {}},
      {"form2_text", [](AndroidControl& b, Probe&) { b.CallAndroidFunc("showIntAd", std::string("start_app")); },
       {R"({"call":"showIntAd","args":["start_app"]})"}, {}, {}, {}},
      {"form2_empty_text_is_still_sent", [](AndroidControl& b, Probe&) { b.CallAndroidFunc("showIntAd", std::string()); },
       {R"({"call":"showIntAd","args":[""]})"}, {}, {}, {}},
      {"form3_integer", [](AndroidControl& b, Probe&) { b.CallAndroidFunc("showBannerAd", 0); },
       {R"({"call":"showBannerAd","args":[0]})"}, {}, {}, {}},
      {"form3_lowest_integer", [](AndroidControl& b, Probe&) { b.CallAndroidFunc("showBannerAd", std::int32_t{INT32_MIN}); },
       {R"({"call":"showBannerAd","args":[-2147483648]})"}, {}, {}, {}},
      {"form4_text",
       [](AndroidControl& b, Probe& p) { b.CallAndroidFunc("showSplash", std::string("splash"), p.cb("complete"), p.cb("error")); },
       {R"({"call":"showSplash","args":["splash"]})"},
       {{"AdCompleteCallback", "complete"}, {"AdErrorCallback", "error"}},
       {},
       {{"complete"}, {kSucc}}},
      {"form4_empty_text_sends_nothing",
       [](AndroidControl& b, Probe& p) { b.CallAndroidFunc("showSplash", std::string(), p.cb("complete"), p.cb("error")); },
       {R"({"call":"showSplash","args":[]})"},
       {{"AdCompleteCallback", "complete"}, {"AdErrorCallback", "error"}},
       {},
       {{"complete"}, {kSucc}}},
      {"form4_absent_text_and_no_callbacks_empties_them",
       [](AndroidControl& b, Probe&) { b.CallAndroidFunc("hideBanner", std::nullopt, Callback{}, Callback{}); },
       {R"({"call":"hideBanner","args":[]})"},
       {{"AdCompleteCallback", ""}, {"AdErrorCallback", ""}},
       {},
       {{}, {kSucc}}},
      {"form5_text",
       [](AndroidControl& b, Probe& p) {
         // All three callbacks have the same type, so only their order tells them apart: complete,
         // close, error.
         b.CallAndroidFunc("showRwAd", std::string("reward"), p.cb("complete"), p.cb("close"), p.cb("error"));
       },
       {R"({"call":"showRwAd","args":["reward"]})"},
       {{"AdCompleteCallback", "complete"}, {"AdCloseCallback", "close"}, {"AdErrorCallback", "error"}},
       {},
       {{"complete"}, {kSucc}}},
      {"form5_absent_text_sends_nothing",
       [](AndroidControl& b, Probe& p) { b.CallAndroidFunc("showRwAd", std::nullopt, p.cb("complete"), Callback{}, p.cb("error")); },
       {R"({"call":"showRwAd","args":[]})"},
       {{"AdCompleteCallback", "complete"}, {"AdCloseCallback", ""}, {"AdErrorCallback", "error"}},
       {},
       {{"complete"}, {kSucc}}},
      {"form6_text_empties_error_and_stores_ready",
       [](AndroidControl& b, Probe& p) { b.CallAndroidFunc("loadAd", std::string("slot"), p.cb("ready")); },
       {R"({"call":"loadAd","args":["slot"]})"},
       {{"AdErrorCallback", ""}, {"AdReadyCallback", "ready"}},
       {},
       {}},
      {"form6_empty_text_sends_nothing",
       [](AndroidControl& b, Probe& p) { b.CallAndroidFunc("loadAd", std::string(), p.cb("ready")); },
       {R"({"call":"loadAd","args":[]})"},
       {{"AdErrorCallback", ""}, {"AdReadyCallback", "ready"}},
       {},
       {}},
      {"form7_connect_message",
       [](AndroidControl& b, Probe& p) { b.CallVpnAndroidFunc("connectVpn", kConnectJson, p.cb("vpn")); },
       {R"({"call":"connectVpn","args":["{\"c\":\"de\",\"i\":\"10.0.0.1\",\"p\":443}"]})"},
       {{"VpnCallback", "vpn"}},
       {{"vpn"}, {kSucc}},
       {{"vpn"}, {kSucc}}},
      {"form7_absent_text_sends_nothing",
       [](AndroidControl& b, Probe& p) { b.CallVpnAndroidFunc("connectVpn", std::nullopt, p.cb("vpn")); },
       {R"({"call":"connectVpn","args":[]})"},
       {{"VpnCallback", "vpn"}},
       {{"vpn"}, {kSucc}},
       {{"vpn"}, {kSucc}}},
      {"form8_absent_second_text", [](AndroidControl& b, Probe&) { b.CallAndroidOnEvent("UMOnEvent", "open", std::nullopt); },
       {R"({"call":"UMOnEvent","args":["open"]})"}, {}, {}, {}},
      {"form8_empty_second_text", [](AndroidControl& b, Probe&) { b.CallAndroidOnEvent("UMOnEvent", "open", std::string()); },
       {R"({"call":"UMOnEvent","args":["open"]})"}, {}, {}, {}},
      {"form8_two_texts", [](AndroidControl& b, Probe&) { b.CallAndroidOnEvent("UMOnEvent", "open", std::string("3")); },
       {R"({"call":"UMOnEvent","args":["open","3"]})"}, {}, {}, {}},
      {"form9_stores_info_callback", [](AndroidControl& b, Probe& p) { b.CallAndroidSdkInfo("SDKInfo", p.info("info")); },
       {R"({"call":"SDKInfo","args":[]})"}, {{"SdkInfoCallback", "info:x"}}, {}, {}},
      {"start_mission_text", [](AndroidControl& b, Probe&) { b.CallAndroidStartMissionFunc("startLevel", ""); },
       {R"({"call":"startLevel","args":[""]})"}, {}, {}, {}},
      {"end_mission_three_arguments",
       [](AndroidControl& b, Probe&) { b.CallAndroidEndMissionFunc("endLevel", "level 3", true, "time"); },
       {R"({"call":"endLevel","args":["level 3",true,"time"]})"}, {}, {}, {}},
      {"use_tools_text", [](AndroidControl& b, Probe&) { b.CallAndroidUseToolsFunc("useTool", "hammer"); },
       {R"({"call":"useTool","args":["hammer"]})"}, {}, {}, {}},
      {"play_shock", [](AndroidControl& b, Probe&) { b.PlayShock(250); },
       {R"({"call":"StartShock","args":[[0,250],-1]})"}, {}, {}, {}},
      {"play_shock_sign_extends", [](AndroidControl& b, Probe&) { b.PlayShock(INT32_MIN); },
       {R"({"call":"StartShock","args":[[0,-2147483648],-1]})"}, {}, {}, {}},
  };
  return rows;
}

// Serves the trace text only. The switch has no default, so a compiler can warn when an enumerator
// is added; "?" is left for a value outside the three.
const char* PlatformName(RunningPlatform p) {
  switch (p) {
    case RunningPlatform::android:
      return "android";
    case RunningPlatform::ios:
      return "ios";
    case RunningPlatform::desktop:
      return "desktop";
  }
  return "?";
}

class CallForms : public AppTest {};

TEST_F(CallForms, SendStoreRelayAndLogByPlatform) {
  for (const FormRow& row : Rows()) {
    for (RunningPlatform platform : {RunningPlatform::android, RunningPlatform::ios, RunningPlatform::desktop}) {
      SCOPED_TRACE(std::string(row.name) + " on " + PlatformName(platform));
      // The bridge is renewed for each platform of each row, and the platform is chosen
      // afterwards, on the instance that the row will use.
      AndroidControl::Depose();
      AndroidControl::Instance().SetPlatform(platform);
      AndroidControl& bridge = AndroidControl::Instance();
      Probe probe;
      Prefill(bridge, probe);
      // Empties the call record and the log, so that the checks below see only what the form
      // itself causes.
      Calls();
      TakeLog();

      row.call(bridge, probe);

      // On Android this picks the desktop entry, but the branch below does not use it.
      const OffAndroid expected_off = platform == RunningPlatform::ios ? row.ios : row.desktop;
      if (platform == RunningPlatform::android) {
        EXPECT_EQ(Calls(), row.sent);
        // Sending runs no callback on Android; the stored ones wait for the host's report.
        EXPECT_EQ(probe.runs, std::vector<std::string>{});
        EXPECT_EQ(TakeLog(), std::vector<std::string>{});
      } else {
        EXPECT_EQ(Calls(), std::vector<std::string>{});
        EXPECT_EQ(probe.runs, expected_off.runs);
        EXPECT_EQ(TakeLog(), expected_off.log);
      }
      std::map<std::string, std::string> expected_fields;
      for (const std::string& field : kFields) {
        const auto it = row.fields.find(field);
        // A field the row does not name must still be "old", while a named one with "" must have
        // been emptied. For form5_absent_text_sends_nothing, AdCloseCallback is expected as "",
        // AdCompleteCallback as "complete" and VpnCallback as "old".
        expected_fields[field] = it == row.fields.end() ? "old" : it->second;
      }
      // Compares all seven fields at once, so a form that touches one field too many fails as
      // well.
      EXPECT_EQ(Snapshot(bridge, probe), expected_fields);
    }
  }
}

TEST_F(CallForms, FailedHostCallEndsTheOperationAndKeepsWhatWasStored) {
  // Stays set for all rows. No platform is chosen in this test, so the expected exception also
  // relies on a fresh bridge making host calls.
  host.refuse_all = true;
  for (const FormRow& row : Rows()) {
    SCOPED_TRACE(row.name);
    AndroidControl::Depose();
    AndroidControl& bridge = AndroidControl::Instance();
    Probe probe;
    Prefill(bridge, probe);
    TakeLog();
    EXPECT_THROW(row.call(bridge, probe), engine::HostCallError);
    // The exception leaves the form before any relay, so there is neither a callback nor a relay's
    // log line.
    EXPECT_EQ(probe.runs, std::vector<std::string>{});
    EXPECT_EQ(TakeLog(), std::vector<std::string>{});
    std::map<std::string, std::string> expected_fields;
    for (const std::string& field : kFields) {
      const auto it = row.fields.find(field);
      // The same expectation as for a call that succeeds: callbacks are stored before the host is
      // called, so the exception finds the new ones in place. Calling the host first would leave
      // "old" here.
      expected_fields[field] = it == row.fields.end() ? "old" : it->second;
    }
    EXPECT_EQ(Snapshot(bridge, probe), expected_fields);
  }
}

TEST_F(CallForms, NoHostChannelFailsLikeARefusedCall) {
  // Takes away the channel itself, where the test above has a host that refuses; callers get the
  // same exception type for both.
  engine.set_host(nullptr);
  Probe probe;
  EXPECT_THROW(AndroidControl::Instance().CallVpnAndroidFunc("connectVpn", kConnectJson, probe.cb("vpn")),
               engine::HostCallError);
  // The form threw after storing its callback, so a connect report arriving later still runs it.
  AndroidControl::Instance().ConnectCallback();
  EXPECT_EQ(probe.runs, std::vector<std::string>{"vpn"});
}

class Relays : public AppTest {};

TEST_F(Relays, WithNothingStoredOnlyTheirLogLinesAppear) {
  struct Row {
    const char* name;
    std::function<void(AndroidControl&)> relay;
    std::vector<std::string> log;
  };
  // The log column depends on the relay and not on whether a callback is stored: an empty field is
  // skipped, but the line is written all the same.
  const std::vector<Row> rows = {
      {"CompleteCallback", [](AndroidControl& b) { b.CompleteCallback(); }, {kSucc}},
      {"SkipCallback", [](AndroidControl& b) { b.SkipCallback(); }, {kFail}},
      {"ErrorCallback", [](AndroidControl& b) { b.ErrorCallback(); }, {kFail}},
      {"CloseCallback", [](AndroidControl& b) { b.CloseCallback(); }, {}},
      {"ReadyCallback", [](AndroidControl& b) { b.ReadyCallback(); }, {}},
      {"ConnectCallback", [](AndroidControl& b) { b.ConnectCallback(); }, {kSucc}},
      {"GetSdkInfoCallback", [](AndroidControl& b) { b.GetSdkInfoCallback("sdk 1.2"); }, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Drops earlier lines, including any that creating the bridge may have written.
    TakeLog();
    row.relay(AndroidControl::Instance());
    EXPECT_EQ(TakeLog(), row.log);
  }
  // The last relay was given "sdk 1.2", yet the record is still empty: without a stored callback
  // the text is not kept.
  EXPECT_EQ(AdControl::Instance().m_AdInfo->SDKInfo(), "");
  EXPECT_EQ(Calls(), std::vector<std::string>{});
}

TEST_F(Relays, EachRunsWhatIsStoredAfterItsLogLine) {
  AndroidControl& bridge = AndroidControl::Instance();
  std::vector<std::string> seen;
  // Builds a callback that notes its tag together with the newest log line at the moment it runs,
  // which makes the order of logging and running visible in one string.
  const auto note = [&seen](std::string tag) {
    return [&seen, tag] {
      // The log line is written before the callback runs.
      const auto lines = engine::Log::instance().lines();
      // With an empty log the tag stands alone, as in "close"; otherwise it reads "complete after
      // AndroidControl call succ".
      seen.push_back(tag + (lines.empty() ? "" : " after " + lines.back()));
    };
  };
  bridge.AdCompleteCallback = note("complete");
  bridge.AdSkipCallback = note("skip");
  bridge.AdErrorCallback = note("error");
  bridge.AdCloseCallback = note("close");
  bridge.AdReadyCallback = note("ready");
  bridge.VpnCallback = note("vpn");
  TakeLog();
  bridge.CompleteCallback();
  bridge.SkipCallback();
  bridge.ErrorCallback();
  // Close and ready write no line of their own. Without this they would find the error relay's
  // line and be noted as "close after AndroidControl call Fail".
  TakeLog();
  bridge.CloseCallback();
  bridge.ReadyCallback();
  bridge.ConnectCallback();
  EXPECT_EQ(seen, (std::vector<std::string>{"complete after " + std::string(kSucc), "skip after " + std::string(kFail),
                                            "error after " + std::string(kFail), "close", "ready",
                                            "vpn after " + std::string(kSucc)}));
}

TEST_F(Relays, SdkInfoIsStoredBeforeTheCallbackSeesIt) {
  std::vector<std::string> seen;
  // Reads the record from inside the callback, so "v2 / v2" shows that the relay wrote it first.
  // The empty answer gives " / ": it replaces v2 and is not taken for a missing one.
  AndroidControl::Instance().SdkInfoCallback = [&seen](const std::string& info) {
    seen.push_back(info + " / " + AdControl::Instance().m_AdInfo->SDKInfo());
  };
  AndroidControl::Instance().GetSdkInfoCallback("v2");
  AndroidControl::Instance().GetSdkInfoCallback("");
  EXPECT_EQ(seen, (std::vector<std::string>{"v2 / v2", " / "}));
}

TEST_F(Relays, ACallbackThatReplacesItselfFinishesSafely) {
  AndroidControl& bridge = AndroidControl::Instance();
  std::vector<std::string> seen;
  // A capture large enough to live on the heap, read after the callback has been replaced.
  const std::string label(200, 'x');
  // While this callback runs, it stores another in the very field it was started from, then goes
  // on to read label. The relay must therefore keep the running callable alive until it returns;
  // destroying it on replacement would destroy label too.
  bridge.CallAndroidFunc("showRwAd", std::string("first"), [&seen, &bridge, label] {
    bridge.CallAndroidFunc("showRwAd", std::string("second"), [&seen] { seen.push_back("second"); }, Callback{}, Callback{});
    seen.push_back(label.substr(0, 3));
  }, Callback{}, Callback{});
  // The first report runs the outer callback, which notes "xxx" from label and stores its
  // successor; the second report runs that successor.
  bridge.CompleteCallback();
  bridge.CompleteCallback();
  EXPECT_EQ(seen, (std::vector<std::string>{"xxx", "second"}));
  EXPECT_EQ(Calls(), (std::vector<std::string>{R"({"call":"showRwAd","args":["first"]})",
                                                         R"({"call":"showRwAd","args":["second"]})"}));
}

}  // namespace
