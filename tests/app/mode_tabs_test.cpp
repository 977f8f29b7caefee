// The protocol mode tabs on the real home page: the colours of the labels after a choice, the switching
// overlay while connected with the interstitial of the tab selected 1.5 s later, the connect button's
// action otherwise, and a choice of the selected tab doing nothing at all.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app_fixture.hpp"

namespace {

using app_test::Bytes;
using app_test::IntAd;
using app_test::kBanner;
using app_test::kOtherTab;
using app_test::kSelectedTab;
using app_test::AppTest;

const std::string kConnect = R"({"call":"connectVpn","args":["{\"c\":\"jp\",\"i\":\"10.0.0.9\",\"p\":500}"]})";
const std::string kDisconnect = R"({"call":"disconnectVpn","args":[]})";
// 1.5 s at 60 frames per second.
constexpr int kAdvertFrames = 90;

class ModeTabs : public AppTest {
 protected:
  void SetUp() override {
    Start();
    App().m_VpnData = VpnData{std::string("jp"), std::string("10.0.0.9"), 500};
  }
  void Connected() {
    Report(2);
    Page("ConnectSuccessView").set_active(false);
    Calls();
  }
  /// Chooses a tab as a finger does when a control exists for it, else through the operation (between
  /// frames, which times it like a tap in the frame just run).
  void Choose(int index) {
    if (index >= 0 && index < 4) {
      ASSERT_EQ(Tap("MainView.ClickTab", index), std::optional<std::string>("MainView.ClickTab"));
    } else {
      Home().ClickTab(index);
    }
  }
  std::vector<app_test::Rgba> Colours() {
    std::vector<app_test::Rgba> out;
    for (const engine::Label* label : Home().m_ModeText) {
      out.push_back(Bytes(label->color()));
    }
    return out;
  }
  static std::vector<app_test::Rgba> Selected(int index) {
    std::vector<app_test::Rgba> out;
    for (int i = 0; i < 4; ++i) {
      out.push_back(i == index ? kSelectedTab : kOtherTab);
    }
    return out;
  }
};

// While connected: the tab chosen, the overlay and the banner at once, and 1.5 s later the interstitial of
// the tab then selected (none for tab 0 and for indices without a tab, which also turn every label grey).
TEST_F(ModeTabs, ConnectedChoiceShowsTheOverlayThenTheTabsAdvertOneAndAHalfSecondsLater) {
  struct Row {
    const char* name;
    int from;
    int to;
    std::optional<std::string> advert;
  };
  const std::vector<Row> rows = {
      {"udp", 0, 1, "switch_udp"},  {"tcp", 0, 2, "switch_tcp"},       {"ikev2", 0, 3, "switch_ikev2"},
      {"auto_has_none", 1, 0, {}},  {"beyond_the_last_tab", 0, 4, {}}, {"negative_index", 0, -1, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Connected();
    if (Home().Index() != row.from) {
      Choose(row.from);
      Frames(kAdvertFrames + 30);
    }
    Calls();
    Choose(row.to);
    EXPECT_EQ(Home().Index(), row.to);
    EXPECT_EQ(Colours(), Selected(row.to));
    EXPECT_TRUE(OnTop("ProgressAdView"));
    EXPECT_EQ(LabelAt("Canvas/Pages/ProgressAdView/Card/Content").text(), "Switching");
    EXPECT_EQ(Calls(), std::vector<std::string>{std::string(kBanner)});
    Frames(kAdvertFrames - 1);
    EXPECT_EQ(Calls(), std::vector<std::string>{}) << "the frame before 1.5 s";
    EXPECT_TRUE(Page("ProgressAdView").active_self());
    Frames(1);
    const std::vector<std::string> advert = row.advert ? std::vector<std::string>{IntAd(*row.advert)} : std::vector<std::string>{};
    EXPECT_EQ(Calls(), advert) << "at 1.5 s, with the overlay closing";
    EXPECT_FALSE(Page("ProgressAdView").active_self());
    EXPECT_EQ(Home().m_ConnectState, ConnectState::CONNECTED) << "the mode is not sent to the host";
    Frames(30);
    EXPECT_EQ(Calls(), std::vector<std::string>{});
  }
}

TEST_F(ModeTabs, OutsideTheConnectedStateAChoiceActsLikeTheConnectButton) {
  struct Row {
    const char* name;
    int state;
    std::vector<std::string> sent;
  };
  const std::vector<Row> rows = {
      {"not_connected_connects", 0, {kConnect}},
      {"connecting_cancels", 1, {kDisconnect}},
      {"unknown_state_sends_nothing", 7, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Report(row.state);
    Calls();
    const int to = (Home().Index() + 2) % 4;
    Choose(to);
    EXPECT_EQ(Calls(), row.sent);
    EXPECT_EQ(Home().Index(), to);
    EXPECT_EQ(Colours(), Selected(to));
    EXPECT_FALSE(Page("ProgressAdView").active_self()) << "no overlay";
    Frames(kAdvertFrames + 10);
    EXPECT_EQ(Calls(), std::vector<std::string>{}) << "and no advert";
  }
}

TEST_F(ModeTabs, ChoosingTheSelectedTabDoesNothingInAnyState) {
  for (const int state : {0, 1, 2, 7}) {
    SCOPED_TRACE(state);
    Report(state);
    Page("ConnectSuccessView").set_active(false);
    Calls();
    Choose(0);
    Frames(kAdvertFrames + 10);
    EXPECT_EQ(Calls(), std::vector<std::string>{});
    EXPECT_FALSE(Page("ProgressAdView").active_self());
    EXPECT_EQ(Colours(), Selected(0));
  }
}

// Both pending adverts read the index when they come due, so a second choice within 1.5 s decides both.
TEST_F(ModeTabs, TwoChoicesWithinOneAndAHalfSecondsBothTakeTheLaterTab) {
  struct Row {
    const char* name;
    int first;
    int second;
    std::vector<std::string> adverts;
  };
  const std::vector<Row> rows = {
      {"ikev2_then_auto_requests_nothing", 3, 0, {}},
      {"udp_then_ikev2_requests_ikev2_twice", 1, 3, {IntAd("switch_ikev2"), IntAd("switch_ikev2")}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Connected();
    if (Home().Index() != 0) {
      Choose(0);
      Frames(kAdvertFrames + 30);
      Calls();
    }
    Choose(row.first);
    Frames(29);
    Choose(row.second);
    EXPECT_EQ(Calls(), (std::vector<std::string>{std::string(kBanner), std::string(kBanner)})) << "two overlays";
    Frames(kAdvertFrames + 10);
    EXPECT_EQ(Calls(), row.adverts);
    EXPECT_EQ(Colours(), Selected(row.second));
  }
}

}  // namespace
