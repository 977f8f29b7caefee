// The protocol mode tabs and the progress overlay through the real binary: a tab while not connected
// connects, a tab while connected plays the switching overlay and asks for the tab's advert 1.5 s later
// (checked on the frame before and the frame at), and the host's loading pause shows the loading overlay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/home_session.hpp"

namespace {

using home_e2e::HomeE2e;
using home_e2e::IntAd;
using home_e2e::kBanner;
using home_e2e::kConnectJp;

constexpr const char* kOverlay = "ProgressAdView";
constexpr const char* kOverlayText = "ProgressAdView.m_Content";

// Reads the colours of the four mode labels in tab order, so that one comparison with Highlighted
// covers the whole row and also catches a second tab left lit.
std::vector<std::vector<int>> TabColours(home_e2e::Session& s) {
  std::vector<std::vector<int>> out;
  for (int i = 0; i < 4; ++i) {
    std::vector<int> rgba;
    // The simdjson elements point into the parsed answer, so it stays in a named variable while
    // the loop reads them.
    const e2e::Answer label = s.Get("MainView.m_ModeText[" + std::to_string(i) + "]");
    for (simdjson::dom::element v : label.at("color").get_array()) {
      rgba.push_back(static_cast<int>(int64_t(v)));
    }
    out.push_back(rgba);
  }
  return out;
}

// The expected counterpart of TabColours, in the same shape: Highlighted(2) gives grey, grey,
// blue, grey.
std::vector<std::vector<int>> Highlighted(int index) {
  std::vector<std::vector<int>> out;
  for (int i = 0; i < 4; ++i) {
    out.push_back(i == index ? std::vector<int>{63, 122, 255, 255} : std::vector<int>{50, 50, 50, 255});
  }
  return out;
}

TEST_F(HomeE2e, NotConnectedATabConnectsWithTheSelectedServerAndShowsNoOverlay) {
  auto s = Run();
  s->ToHome();
  EXPECT_EQ(TabColours(*s), Highlighted(0));
  EXPECT_EQ(s->Tap("MainView.ClickTab", 2), "MainView.ClickTab");
  EXPECT_EQ(s->HostCalls(), std::vector<std::string>{kConnectJp});
  EXPECT_EQ(TabColours(*s), Highlighted(2));
  EXPECT_FALSE(s->Visible(kOverlay));
  // Two seconds go past the 1.5 s at which a tab tapped while connected asks for its advert, so an
  // empty list rules out a late one.
  s->Advance(2.0);
  EXPECT_EQ(s->HostCalls(), std::vector<std::string>{}) << "no advert";
  // The control still takes the tap and returns its name; the empty list of host calls is what
  // shows that no second connect was started.
  EXPECT_EQ(s->Tap("MainView.ClickTab", 2), "MainView.ClickTab");
  EXPECT_EQ(s->HostCalls(), std::vector<std::string>{}) << "the selected tab does nothing";
}

TEST_F(HomeE2e, ConnectedATabSwitchesWithTheOverlayAndItsAdvertOneAndAHalfSecondsLater) {
  auto s = Run();
  s->ToHome();
  s->Report(2);
  s->Back();
  s->Advance(0.5);
  // Drops the calls made by the report and the back key, so that the list taken after the tap
  // holds the banner alone.
  s->HostCalls();

  EXPECT_EQ(s->Tap("MainView.ClickTab", 1), "MainView.ClickTab");
  const std::vector<home_e2e::Session::HostCall> at_tap = s->TimedHostCalls();
  ASSERT_EQ(at_tap.size(), 1u);
  EXPECT_EQ(at_tap[0].call, kBanner) << "the overlay's banner, at once";
  // The banner is requested in the tap itself, so its time is the zero point for the 1.5 s
  // measured below.
  const double tapped = at_tap[0].time;
  EXPECT_TRUE(s->Visible(kOverlay));
  EXPECT_EQ(s->Text(kOverlayText), "Switching");
  EXPECT_EQ(TabColours(*s), Highlighted(1));

  s->Advance(1.0);
  EXPECT_EQ(s->Text(kOverlayText), "Switch successfully");
  EXPECT_EQ(s->Get("ProgressAdView.m_Fill").number("fill"), 1.0);
  // The manual clock runs 60 frames a second: 60 + 29 = 89 frames is 1.483 s, and the single frame
  // after the checks is the 90th, at 1.5 s.
  s->Frames(29);
  EXPECT_EQ(s->HostCalls(), std::vector<std::string>{}) << "the frame before 1.5 s";
  EXPECT_TRUE(s->Visible(kOverlay));
  s->Frames(1);
  const std::vector<home_e2e::Session::HostCall> later = s->TimedHostCalls();
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].call, IntAd("switch_udp"));
  EXPECT_NEAR(later[0].time - tapped, 1.5, 1e-9);
  EXPECT_FALSE(s->Visible(kOverlay)) << "the overlay closes with the advert";
  EXPECT_EQ(s->Field("MainView.m_ConnectState"), "2") << "the connection is untouched";
}

TEST_F(HomeE2e, TheHostsLoadingPauseShowsTheLoadingOverlayForOneSecond) {
  auto s = Run();
  s->ToHome();
  s->Send("ProgressAdCallback", "");
  EXPECT_EQ(s->HostCalls(), std::vector<std::string>{kBanner});
  EXPECT_TRUE(s->Visible(kOverlay));
  EXPECT_EQ(s->Text(kOverlayText), "Loading");
  // Frame 59 is the last before the full second; the next one, the 60th, must both close the
  // overlay and ask for the advert.
  s->Frames(59);
  EXPECT_TRUE(s->Visible(kOverlay));
  EXPECT_EQ(s->HostCalls(), std::vector<std::string>{});
  s->Frames(1);
  EXPECT_FALSE(s->Visible(kOverlay));
  EXPECT_EQ(s->HostCalls(), std::vector<std::string>{IntAd("loading")});
}

}  // namespace
