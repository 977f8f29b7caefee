// The speed test page through the real binary: a running test's gauge and number follow the host's traffic
// reports, every stop asks for the "speed_test" interstitial while a start or leaving asks for none, and
// every opening shows a stopped test with an empty gauge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/home_session.hpp"

namespace {

using home_e2e::HomeE2e;
using home_e2e::IntAd;
using home_e2e::kBanner;
using home_e2e::Number;

// A traffic report for `kbps` kilobytes a second, in bytes: 5120 gives a diffIn of 5242880, shown
// as "5120.00". diffOut is a quarter of that, so a page reading the wrong member would show
// another number.
std::string Traffic(long long kbps) {
  return R"({"diffIn":)" + std::to_string(kbps * 1024) + R"(,"diffOut":)" + std::to_string(kbps * 256) + "}";
}

TEST_F(HomeE2e, TheSpeedTestFollowsTheHostsTrafficAndEveryStopAsksForItsAdvert) {
  struct Row {
    const char* name;
    long long kbps;
    double gauge;
    const char* reading;
  };
  // The expected gauge is 0.1 + kbps / 10240, held within 0 and 1: 5120 gives 0.1 + 0.5 = 0.6,
  // 9216 gives exactly 1.0, 20000 is cut to 1.0 and -1024 comes down to 0.0. The reading is not
  // cut, so it passes the scale and goes below zero.
  const Row rows[] = {
      {"no traffic", 0, 0.1, "0.00"},
      {"half the scale", 5120, 0.6, "5120.00"},
      {"the rate that fills the gauge", 9216, 1.0, "9216.00"},
      {"past the scale", 20000, 1.0, "20000.00"},
      {"a negative rate", -1024, 0.0, "-1024.00"},
  };
  auto s = Run();
  s->ToHome();
  // All rows share one session, so from the second row on the empty gauge and "00.00" also show
  // that the former test's values were cleared.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(s->Tap("MainApp.ShowSpeedTestView"), "MainApp.ShowSpeedTestView");
    s->Advance(0.3);
    EXPECT_EQ(s->Text("SpeedTestView.m_State"), "Start");
    EXPECT_EQ(s->Text("SpeedTestView.m_Speed"), "00.00");
    const e2e::Answer empty = s->Get("SpeedTestView.m_SpeedFill");
    EXPECT_EQ(Number(empty.at("fill")), 0.0);
    EXPECT_EQ(s->HostCalls(), std::vector<std::string>{kBanner});

    ASSERT_EQ(s->Tap("SpeedTestView.ClickSpeedTest"), "SpeedTestView.ClickSpeedTest");
    EXPECT_EQ(s->Text("SpeedTestView.m_State"), "Stop");
    EXPECT_EQ(s->Field("SpeedTestView.m_IsSpeedTest"), "true");
    s->Send("SpeedCallback", Traffic(row.kbps));
    s->Advance(2.2);
    const e2e::Answer gauge = s->Get("SpeedTestView.m_SpeedFill");
    EXPECT_NEAR(Number(gauge.at("fill")), row.gauge, 1e-6);
    EXPECT_EQ(s->Text("SpeedTestView.m_Speed"), row.reading);
    EXPECT_EQ(s->Text("SpeedTestView.m_Download"), std::string(row.reading) + "kb/s");
    EXPECT_EQ(s->HostCalls(), std::vector<std::string>{}) << "a start asks for no advert";

    ASSERT_EQ(s->Tap("SpeedTestView.ClickSpeedTest"), "SpeedTestView.ClickSpeedTest");
    EXPECT_EQ(s->HostCalls(), std::vector<std::string>{IntAd("speed_test")});
    // Started again and left running, so that Back leaves in the middle of a test; the last
    // HostCalls check covers both this start and the leaving.
    ASSERT_EQ(s->Tap("SpeedTestView.ClickSpeedTest"), "SpeedTestView.ClickSpeedTest");
    s->Back();
    EXPECT_EQ(s->Field("SpeedTestView.m_IsSpeedTest"), "false") << "leaving during a test stops it";
    s->Advance(0.3);
    EXPECT_FALSE(s->Visible("SpeedTestView"));
    EXPECT_EQ(s->HostCalls(), std::vector<std::string>{}) << "leaving asks for no advert";
  }
}

}  // namespace
