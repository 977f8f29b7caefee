// The app's main job through the real binary, as a finger and a host would drive it: tap connect, the exact
// "connectVpn" text, the host's state and traffic reports, what the home page and the summary page show,
// the rates after their tweens, the disconnect, and states outside 0 to 2.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/home_session.hpp"

namespace {

using home_e2e::HomeE2e;
using home_e2e::IntAd;
using home_e2e::kBanner;
using home_e2e::kConnectJp;
using home_e2e::kDisconnect;

// Plays the user and, in the HomeE2e tests, the host too: taps go in by object path, Report and
// Send inject what a host would say, and Frames or Advance step the app so that slides, tweens and
// the timer move by known amounts. HostCalls returns the calls made since it was last asked, so
// reading it also sets the point from which the next check counts. The DemoHostE2e fixture leaves
// the host's part to the built-in demo host and holds back the catalogue until the test releases
// it.
constexpr const char* kState = "MainView.m_txtVpnState";
constexpr const char* kPicture = "MainView.m_imgVpnState";
constexpr const char* kRing = "MainView.m_Progress";
constexpr const char* kEffect = "MainView.m_Effect";

TEST_F(HomeE2e, ConnectConnectedWithLiveRatesThenDisconnect) {
  auto s = Run();
  s->ToHome();
  EXPECT_EQ(s->Text("MainView.m_Country"), "jp") << "the catalogue's recommended server";
  EXPECT_EQ(s->Picture("MainView.m_CountryIcon"), std::optional<std::string>("Texture/UI/JP"));

  // The tap sends the selected server and changes nothing on the page.
  EXPECT_EQ(s->Tap("MainView.ClickConnect"), "MainView.ClickConnect");
  EXPECT_EQ(s->HostCalls(), std::vector<std::string>{kConnectJp});
  EXPECT_EQ(s->Text(kState), "status: not connect");
  EXPECT_EQ(s->Field("MainView.m_ConnectState"), "0");

  s->Report(1);
  EXPECT_EQ(s->Text(kState), "status: connecting");
  EXPECT_EQ(s->Picture(kPicture), std::optional<std::string>("Texture/UI/wait_"));
  EXPECT_TRUE(s->Visible(kRing));
  EXPECT_FALSE(s->Visible(kEffect));
  // Sampled first because the ring may already have moved by now; 60 frames at 0.005 then add 0.3,
  // with a small tolerance for rounding.
  const double fill = s->Get(kRing).number("fill");
  s->Frames(60);
  EXPECT_NEAR(s->Get(kRing).number("fill"), fill + 60 * 0.005, 1e-4) << "one step per frame";
  EXPECT_EQ(s->Text("MainView.m_Download"), "0.00kb/s");

  s->Report(2);
  EXPECT_EQ(s->Text(kState), "status: connected");
  EXPECT_EQ(s->Picture(kPicture), std::optional<std::string>("Texture/UI/jieshu_button"));
  EXPECT_FALSE(s->Visible(kRing));
  EXPECT_TRUE(s->Visible(kEffect));
  EXPECT_EQ(s->HostCalls(), (std::vector<std::string>{IntAd("connect_success"), kBanner}));
  s->Advance(0.25);
  const e2e::Answer summary = s->Get("ConnectSuccessView");
  EXPECT_TRUE(summary.flag("visible"));
  // sibling counts from zero, so the last child, drawn above the others, has sibling + 1 equal to
  // siblings.
  EXPECT_EQ(summary.number("sibling") + 1, summary.number("siblings")) << "on top";
  EXPECT_EQ(s->Text("ConnectSuccessView.m_Country"), "jp");
  EXPECT_EQ(s->Picture("ConnectSuccessView.m_CountryIcon"), std::optional<std::string>("Texture/UI/JP"));
  EXPECT_EQ(s->Text("ConnectSuccessView.m_Download"), "0kb/s");
  EXPECT_EQ(s->Text("ConnectSuccessView.m_Upload"), "0kb/s");

  // 1.5 MiB and 200 KiB a second, as the host counts bytes.
  s->Send("SpeedCallback", R"({"diffIn":1572864,"diffOut":204800})");
  // The field holds KiB and takes the report at once: 1572864 / 1024 = 1536, and 204800 / 1024 =
  // 200 for the upload. The labels get there by a tween, which the second advanced next lets
  // finish.
  EXPECT_EQ(s->Field("MainApp.m_Download"), "1536");
  s->Advance(1.0);
  for (const char* page : {"MainView", "ConnectSuccessView"}) {
    SCOPED_TRACE(page);
    EXPECT_EQ(s->Text(std::string(page) + ".m_Download"), "1536.00kb/s");
    EXPECT_EQ(s->Text(std::string(page) + ".m_Upload"), "200.00kb/s");
  }

  s->Back();
  s->Advance(0.25);
  EXPECT_FALSE(s->Visible("ConnectSuccessView")) << "Back slid the summary page away";
  EXPECT_EQ(s->Tap("MainView.ClickConnect"), "MainView.ClickConnect");
  EXPECT_EQ(s->HostCalls(), std::vector<std::string>{kDisconnect});
  EXPECT_EQ(s->Text(kState), "status: connected") << "until the host reports";
  s->Report(0);
  EXPECT_EQ(s->Text(kState), "status: not connect");
  EXPECT_EQ(s->Picture(kPicture), std::optional<std::string>("Texture/UI/weikaishi_button"));
  EXPECT_FALSE(s->Visible(kEffect));
  EXPECT_EQ(s->Text("MainView.m_Download"), "1536.00kb/s") << "the readouts keep their last texts";
  EXPECT_EQ(s->HostCalls(), std::vector<std::string>{});
}

TEST_F(HomeE2e, ACancelWhileConnectingKeepsConnectingUntilTheHostSaysOtherwise) {
  auto s = Run();
  s->ToHome();
  s->Report(1);
  EXPECT_EQ(s->Tap("MainView.ClickConnect"), "MainView.ClickConnect");
  EXPECT_EQ(s->HostCalls(), std::vector<std::string>{kDisconnect});
  s->Frames(30);
  EXPECT_EQ(s->Text(kState), "status: connecting");
  EXPECT_TRUE(s->Visible(kRing));
}

// A state outside 0 to 2 is stored and nothing else happens; the connect button then sends nothing.
TEST_F(HomeE2e, StatesOutsideZeroToTwoAreStoredAndChangeNothing) {
  auto s = Run();
  s->ToHome();
  s->Report(1);
  // Lets the ring fill by about 0.1, so a reset to zero by the bad state would be noticed.
  s->Frames(20);
  for (const int tp : {3, -1}) {
    SCOPED_TRACE(tp);
    const double fill = s->Get(kRing).number("fill");
    s->Report(tp);
    EXPECT_EQ(s->Field("MainView.m_ConnectState"), std::to_string(tp));
    EXPECT_EQ(s->Text(kState), "status: connecting");
    EXPECT_EQ(s->Picture(kPicture), std::optional<std::string>("Texture/UI/wait_"));
    s->Frames(30);
    EXPECT_EQ(s->Get(kRing).number("fill"), fill) << "the ring stands still";
    EXPECT_EQ(s->Tap("MainView.ClickConnect"), "MainView.ClickConnect");
    // A tab tap that still works shows the page is alive, so the silence comes from the connect
    // button alone. Going back to tab 0 afterwards restores the start for the next round.
    EXPECT_EQ(s->Tap("MainView.ClickTab", 2), "MainView.ClickTab");
    EXPECT_EQ(s->HostCalls(), std::vector<std::string>{}) << "nothing is sent";
    EXPECT_EQ(s->Field("MainView.m_Index"), "2");
    EXPECT_EQ(s->Tap("MainView.ClickTab", 0), "MainView.ClickTab");
  }
  s->Report(2);
  EXPECT_EQ(s->Text(kState), "status: connected") << "a valid state brings the page back";
}

}  // namespace

// The built-in demo host behaves as a tunnel would: no server, no connection; a disconnect zeroes the rates.
class DemoHostE2e : public ::testing::Test {
 protected:
  // The service takes dir.path(), so dir must stay declared before catalogue: members are built in
  // declaration order.
  DemoHostE2e() : catalogue(dir.path(), home_e2e::kCatalogue, /*held=*/true) {}
  // Asks the running program for its log and searches the lines for the part as a plain substring,
  // stopping at the first hit. The answer is kept in a local because simdjson elements are views
  // into a parsed document that has to outlive them.
  bool LogHas(home_e2e::Session& s, std::string_view part) {
    const e2e::Answer log = s.Call("log");
    for (simdjson::dom::element line : log.at("lines").get_array()) {
      if (std::string_view(line).find(part) != std::string_view::npos) {
        return true;
      }
    }
    return false;
  }
  e2e::TempDir dir;
  home_e2e::CatalogueService catalogue;
};

TEST_F(DemoHostE2e, AConnectBeforeAnyServerIsRefusedAndADisconnectLeavesNoRateBehind) {
  home_e2e::Session s(dir.path() / "data", catalogue.config(), "demo");
  s.Advance(5.5);
  s.CloseTerms();
  EXPECT_EQ(s.Field("MainApp.m_VpnData"), R"({"c":"","i":"","p":0})") << "no catalogue answer yet";
  EXPECT_EQ(s.Tap("MainView.ClickConnect"), "MainView.ClickConnect");
  s.Advance(3.0);
  EXPECT_EQ(s.Text(kState), "status: not connect") << "never connecting, never protected";
  EXPECT_EQ(s.Field("MainView.m_ConnectState"), "0");
  EXPECT_FALSE(s.Visible("ConnectSuccessView"));
  EXPECT_TRUE(LogHas(s, "demo host: connect refused: the server entry has no address"));

  catalogue.server().release("/");
  // The catalogue's answer travels in real time, not on the stepped clock, so steady_clock bounds
  // the wait while each turn runs one frame for the app to take the answer in.
  const auto deadline = std::chrono::steady_clock::now() + e2e::kDeadline;
  // Field gives JSON text, so an empty string reads as two quote characters.
  while (s.Field("MainApp.m_NodeData") == "\"\"") {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << s.program().stderr_text();
    s.Frames(1);
  }
  s.Advance(0.5);
  EXPECT_EQ(s.Tap("MainView.ClickConnect"), "MainView.ClickConnect");
  s.Advance(5.0);
  EXPECT_EQ(s.Text(kState), "status: connected");
  EXPECT_NE(s.Field("MainApp.m_Download"), "0") << "the demo tunnel reports traffic";
  s.Back();
  s.Advance(1.0);
  EXPECT_EQ(s.Tap("MainView.ClickConnect"), "MainView.ClickConnect");
  s.Advance(2.0);
  EXPECT_EQ(s.Text(kState), "status: not connect");
  EXPECT_EQ(s.Field("MainApp.m_Download"), "0");
  EXPECT_EQ(s.Field("MainApp.m_Upload"), "0");
  // Here the label does fall to zero, because the rates themselves went to zero with the
  // disconnect; in the first test no new traffic report came and the label kept its text.
  EXPECT_EQ(s.Text("MainView.m_Download"), "0.00kb/s");
}

TEST_F(HomeE2e, TheTimerCountsFromTheConnectedReportAndTheCardsNameTheCountry) {
  auto s = Run();
  s->ToHome();
  EXPECT_EQ(s->Text("MainView.m_Country"), "jp") << "the code label stays";
  EXPECT_EQ(s->Text("MainView.m_CountryName"), "Japan");
  EXPECT_FALSE(s->Visible("MainView.m_Timer")) << "no timer before a connection";
  s->Tap("MainView.ClickConnect");
  s->Report(1);
  EXPECT_FALSE(s->Visible("MainView.m_Timer")) << "connecting is not connected";

  s->Report(2);  // delivered in the frame this runs
  EXPECT_TRUE(s->Visible("MainView.m_Timer"));
  EXPECT_EQ(s->Text("MainView.m_Timer"), "00:00:00");
  EXPECT_EQ(s->Text("ConnectSuccessView.m_CountryName"), "Japan");
  struct Row {
    int frames;  // after the connected report's frame
    const char* text;
  };
  // Frames already run since the connected report. Rows give absolute counts in rising order, so
  // the loop runs the difference: 59, 1, 59, 1, then 3780. At 60 frames a second, 59 and 60 sit on
  // either side of the first tick, and 3900 frames are 65 seconds, shown as 00:01:05.
  int at = 0;
  for (const Row row : {Row{59, "00:00:00"}, Row{60, "00:00:01"}, Row{119, "00:00:01"}, Row{120, "00:00:02"},
                        Row{60 * 65, "00:01:05"}}) {
    s->Frames(row.frames - at);
    at = row.frames;
    EXPECT_EQ(s->Text("MainView.m_Timer"), row.text) << "frame " << row.frames;
    EXPECT_EQ(s->Text("ConnectSuccessView.m_Timer"), row.text) << "frame " << row.frames;
  }
  s->Report(0);
  EXPECT_FALSE(s->Visible("MainView.m_Timer")) << "gone when not connected";
  EXPECT_FALSE(s->Get("ConnectSuccessView.m_Timer").flag("active"));
  // Goes straight from 0 to 2 after the timer had reached 00:01:05, so a start time kept from the
  // earlier connection would show.
  s->Report(2);
  EXPECT_EQ(s->Text("MainView.m_Timer"), "00:00:00") << "every connection counts from zero";
}
