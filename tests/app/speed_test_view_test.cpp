// The speed test page on the real layout: the gauge and number of a running test follow the download rate
// once a second, the readouts follow every traffic report, the Start/Stop control and its adverts, what
// leaving and reopening do, and the four bars that nothing changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/app_fixture.hpp"

namespace {

using app_test::AppTest;
using app_test::IntAd;

// Drives the speed test page by taps, host reports and direct writes to the app's rates, then runs
// the clock on and reads the page's widgets. Each test begins on the opened page with no test
// running and no host calls pending. Rates reach the two readouts whether or not a test runs, but
// the gauge and the large number only while one does. A refresh needs one second to gather and one
// more for its tweens, which is where the waiting times come from.
constexpr const char* kPage = "Canvas/Pages/SpeedTestView";
constexpr const char* kBars[] = {"Uses/Chat/Bar", "Uses/Web/Bar", "Uses/Game/Bar", "Uses/Movie/Bar"};

class SpeedTest : public AppTest {
 protected:
  void SetUp() override {
    Start();
    App().m_VpnData = {std::string("jp"), std::string("10.9.8.7"), 1194};
    Open();
  }
  void Open() {
    ASSERT_EQ(Tap("MainApp.ShowSpeedTestView"), "MainApp.ShowSpeedTestView");
    RunTo(Time() + 0.25);
    // Reading the host calls also clears them, so a test sees only those made after the opening.
    Calls();
  }
  SpeedTestView& Page() { return PageOf<SpeedTestView>("SpeedTestView"); }
  engine::Image& Gauge() { return *Page().m_SpeedFill; }
  std::string Reading() { return Page().m_Speed->text(); }
  std::string Caption() { return Page().m_State->text(); }
  /// A traffic report of `kbps` down and half that up, as the host sends it (bytes a second).
  void Traffic(double kbps) {
    Send("SpeedCallback", R"({"diffIn":)" + std::to_string(static_cast<long long>(kbps * 1024)) + R"(,"diffOut":)" +
                              std::to_string(static_cast<long long>(kbps * 512)) + "}");
  }
  void Leave() {
    ASSERT_EQ(Tap("SpeedTestView.ClickBack"), "SpeedTestView.ClickBack");
    RunTo(Time() + 0.3);
  }
  void Toggle() { ASSERT_EQ(Tap("SpeedTestView.ClickSpeedTest"), "SpeedTestView.ClickSpeedTest"); }
  std::vector<float> Bars() {
    std::vector<float> out;
    for (const char* bar : kBars) {
      out.push_back(ImageAt(std::string(kPage) + "/" + bar).fill_amount());
    }
    return out;
  }
};

TEST_F(SpeedTest, ARunningTestDrivesTheGaugeAndNumberToTheLastReportedRate) {
  struct Row {
    const char* name;
    float download;
    float gauge;
    const char* reading;
    const char* readout;
  };
  // The expected gauge is 0.1 + rate / 10240, held between 0 and 1: 5120 gives 0.6, 9216 just
  // reaches 1.0, 20000 would give about 2.05 and -2048 would give -0.1.
  const Row rows[] = {
      {"no traffic leaves the gauge at its floor", 0.0F, 0.1F, "0.00", "0.00kb/s"},
      {"half the scale", 5120.0F, 0.6F, "5120.00", "5120.00kb/s"},
      {"the rate that fills the gauge", 9216.0F, 1.0F, "9216.00", "9216.00kb/s"},
      {"a rate past the scale shows a full gauge", 20000.0F, 1.0F, "20000.00", "20000.00kb/s"},
      {"a negative rate shows an empty gauge", -2048.0F, 0.0F, "-2048.00", "-2048.00kb/s"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Toggle();
    App().m_Download = row.download;
    App().m_Upload = 1.0F;
    // The first refresh comes within a second of the start; its tweens last one more.
    RunTo(Time() + 2.1);
    EXPECT_FLOAT_EQ(Gauge().fill_amount(), row.gauge);
    EXPECT_EQ(Reading(), row.reading);
    EXPECT_EQ(Page().m_Download->text(), row.readout);
    EXPECT_EQ(Page().m_Upload->text(), "1.00kb/s");
    // Stopping, leaving and reopening puts the gauge and the number back to their reset state for
    // the next row.
    Toggle();
    Leave();
    Open();
  }
}

TEST_F(SpeedTest, ARunningTestRefreshesOncePerGatheredSecondAndOnlyWhileShown) {
  Toggle();
  App().m_Download = 1024.0F;
  const double started = Time();
  RunTo(started + 0.9);
  // "00.00" is the reset text, whereas a refresh at rate zero writes "0.00", so the two can be
  // told apart.
  EXPECT_EQ(Reading(), "00.00") << "no refresh before a second has been gathered";
  RunTo(started + 1.05);
  EXPECT_NE(Reading(), "00.00") << "the first refresh starts its tweens";
  RunTo(started + 2.5);
  EXPECT_EQ(Reading(), "1024.00");
  // By the same scale as above, 0.1 + 1024 / 10240.
  EXPECT_FLOAT_EQ(Gauge().fill_amount(), 0.2F);
}

TEST_F(SpeedTest, TrafficReportsMoveOnlyTheReadoutsWhileStoppedAlsoWhenHidden) {
  // Sent as 307200 bytes a second down and 153600 up, which are shown divided by 1024 as 300 and
  // 150.
  Traffic(300);
  RunTo(Time() + 1.1);
  EXPECT_EQ(Page().m_Download->text(), "300.00kb/s");
  EXPECT_EQ(Page().m_Upload->text(), "150.00kb/s");
  EXPECT_EQ(Gauge().fill_amount(), 0.0F);
  EXPECT_EQ(Reading(), "00.00");

  Leave();
  ASSERT_FALSE(Node(kPage).active_self());
  Traffic(64);
  RunTo(Time() + 1.1);
  EXPECT_EQ(Page().m_Download->text(), "64.00kb/s");
  EXPECT_EQ(Page().m_Upload->text(), "32.00kb/s");
}

TEST_F(SpeedTest, EveryStopAsksForTheInterstitialAndNoStartOrLeavingDoes) {
  Toggle();
  EXPECT_EQ(Caption(), "Stop");
  EXPECT_TRUE(Page().IsSpeedTest());
  EXPECT_EQ(Calls(), std::vector<std::string>{});
  RunTo(Time() + 1.5);
  Toggle();
  EXPECT_EQ(Caption(), "Start");
  EXPECT_FALSE(Page().IsSpeedTest());
  EXPECT_EQ(Calls(), std::vector<std::string>{IntAd("speed_test")});
  // Two taps, a start and a stop, yet one entry is expected: the start adds none.
  Toggle();
  Toggle();
  EXPECT_EQ(Calls(), std::vector<std::string>{IntAd("speed_test")}) << "a second stop asks again";

  Toggle();
  ASSERT_EQ(Tap("SpeedTestView.ClickBack"), "SpeedTestView.ClickBack");
  EXPECT_FALSE(Page().IsSpeedTest());
  EXPECT_EQ(Caption(), "Stop") << "leaving stops the test but keeps the caption until the next opening";
  RunTo(Time() + 0.3);
  Open();
  Toggle();
  Back();
  EXPECT_FALSE(Page().IsSpeedTest());
  RunTo(Time() + 0.3);
  EXPECT_FALSE(Node(kPage).active_self());
  EXPECT_EQ(Calls(), std::vector<std::string>{}) << "leaving by the control or the Back key asks for no advert";
}

TEST_F(SpeedTest, AStopOrAReopeningResetsTheGaugeForGood) {
  App().m_Download = 4096.0F;
  Toggle();
  RunTo(Time() + 1.3);  // the refresh's tweens are under way
  ASSERT_GT(Gauge().fill_amount(), 0.0F);
  Toggle();
  // Runs to 2.8 s after the start, past the point near 2.0 s where uncut tweens would have ended
  // on their target.
  RunTo(Time() + 1.5);
  EXPECT_EQ(Gauge().fill_amount(), 0.0F) << "the tweens of the last refresh are cut short";
  EXPECT_EQ(Reading(), "00.00");

  Toggle();
  RunTo(Time() + 1.3);
  ASSERT_EQ(Tap("SpeedTestView.ClickBack"), "SpeedTestView.ClickBack");
  RunTo(Time() + 0.3);
  // Changed between the leaving and the reopening: the page must show the country from the current
  // data, with the code in capitals in the picture's name (de gives DE).
  App().m_VpnData = {std::string("de"), std::string("10.0.0.1"), 443};
  ASSERT_EQ(Tap("MainApp.ShowSpeedTestView"), "MainApp.ShowSpeedTestView");
  // Long enough for tweens begun before the leaving to have finished, had they not been cut.
  RunTo(Time() + 1.5);
  EXPECT_EQ(Caption(), "Start");
  EXPECT_FALSE(Page().IsSpeedTest());
  EXPECT_EQ(Gauge().fill_amount(), 0.0F);
  EXPECT_EQ(Reading(), "00.00");
  EXPECT_EQ(Page().m_Country->text(), "de");
  EXPECT_EQ(Page().m_CountryIcon->picture(), "Texture/UI/DE");
}

TEST_F(SpeedTest, TheFourBarsKeepTheirLayoutFillAndTheMenuOpensTheSettings) {
  const std::vector<float> layout = Bars();
  ASSERT_EQ(layout.size(), 4U);
  // A fill above zero lets the comparison at the end notice a bar that was reset to empty.
  for (const float fill : layout) {
    EXPECT_GT(fill, 0.0F);
  }
  App().m_Download = 20000.0F;
  Toggle();
  Traffic(9000);
  // Three seconds cover at least two refreshes at a high rate, so a bar tied to the running test
  // would have moved.
  RunTo(Time() + 3);
  Toggle();
  EXPECT_EQ(Bars(), layout);
  ASSERT_EQ(Tap("SpeedTestView.ClcikMenu"), "SpeedTestView.ClcikMenu");
  RunTo(Time() + 0.3);
  EXPECT_TRUE(OnTop("SetUpView"));
}

}  // namespace
