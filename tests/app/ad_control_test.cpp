// The ad facade: which host method and arguments each operation sends, what it stores in the bridge,
// what it does off Android, and its advert state record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "src/ads/ad_control.hpp"
#include "src/bridge/android_control.hpp"

namespace {

using app_test::AppTest;

class AdFacade : public AppTest {};

TEST_F(AdFacade, EachOperationSendsItsMethodOnAndroid) {
  struct Row {
    const char* name;
    std::function<void(AdControl&)> op;
    std::string sent;
  };
  // The args show which inputs are dropped: an empty rewarded id, an absent splash id and an empty
  // statistics value leave no argument behind, so UMStatistics("tap", "") sends ["tap"] and not
  // ["tap",""]. The statistics number travels as the text "2", the banner's 0 as a bare number.
  const std::vector<Row> rows = {
      {"interstitial", [](AdControl& ads) { ads.ShowIntAd("switch_country"); }, R"({"call":"showIntAd","args":["switch_country"]})"},
      {"rewarded", [](AdControl& ads) { ads.ShowRwAd("bonus", {}, {}, {}); }, R"({"call":"showRwAd","args":["bonus"]})"},
      {"rewarded_empty_id", [](AdControl& ads) { ads.ShowRwAd("", {}, {}, {}); }, R"({"call":"showRwAd","args":[]})"},
      {"splash", [](AdControl& ads) { ads.ShowSplash("open"); }, R"({"call":"showSplash","args":["open"]})"},
      {"splash_absent_id", [](AdControl& ads) { ads.ShowSplash(std::nullopt); }, R"({"call":"showSplash","args":[]})"},
      {"banner", [](AdControl& ads) { ads.ShowBanner(0); }, R"({"call":"showBannerAd","args":[0]})"},
      {"hide_banner", [](AdControl& ads) { ads.HideBanner(); }, R"({"call":"hideBanner","args":[]})"},
      {"statistics_id_alone", [](AdControl& ads) { ads.UMStatistics("tap", ""); }, R"({"call":"UMOnEvent","args":["tap"]})"},
      {"statistics_with_number", [](AdControl& ads) { ads.UMStatistics("tap", "2"); },
       R"({"call":"UMOnEvent","args":["tap","2"]})"},
      {"sdk_info", [](AdControl& ads) { ads.GetAdInfo({}); }, R"({"call":"SDKInfo","args":[]})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.op(AdControl::Instance());
    // The list must hold this row's call alone, so Calls() has to hand out only what was sent
    // since the previous row; a running total would fail from the second row on.
    EXPECT_EQ(Calls(), std::vector<std::string>{row.sent});
  }
}

TEST_F(AdFacade, OnDesktopTheRewardedAdCompletesAtOnceAndNothingIsSent) {
  AndroidControl::Instance().SetPlatform(RunningPlatform::desktop);
  std::vector<std::string> seen;
  AdControl& ads = AdControl::Instance();
  ads.ShowRwAd("bonus", [&] { seen.push_back("complete"); }, [&] { seen.push_back("close"); }, [&] { seen.push_back("fail"); });
  EXPECT_EQ(seen, std::vector<std::string>{"complete"});
  // The success line comes from the completion relay, which stands in for the host's report here;
  // close and fail are stored but not run.
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"AndroidControl call succ"});
  ads.ShowIntAd("start_app");
  ads.ShowBanner(0);
  ads.UMStatistics("tap", "1");
  ads.GetAdInfo({});
  // These four operations use call forms without a relay off Android, hence neither a log line nor
  // a callback.
  EXPECT_EQ(TakeLog(), std::vector<std::string>{});
  ads.ShowSplash("open");
  ads.HideBanner();
  // Both operations go through the completion relay, which logs one line for each. They empty the
  // stored completion callback first, so the rewarded request's "complete" is not noted a second
  // time.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"AndroidControl call succ", "AndroidControl call succ"}));
  EXPECT_EQ(seen, std::vector<std::string>{"complete"});
  EXPECT_EQ(Calls(), std::vector<std::string>{});
}

TEST_F(AdFacade, OnIosTheRewardedAdDoesNothing) {
  AndroidControl::Instance().SetPlatform(RunningPlatform::ios);
  std::vector<std::string> seen;
  AdControl::Instance().ShowRwAd("bonus", [&] { seen.push_back("complete"); }, {}, {});
  // On desktop this logs a success line; on iOS the same form stays silent.
  AdControl::Instance().HideBanner();
  EXPECT_EQ(seen, std::vector<std::string>{});
  EXPECT_EQ(TakeLog(), std::vector<std::string>{});
  EXPECT_EQ(Calls(), std::vector<std::string>{});
}

TEST_F(AdFacade, OnlyTheLatestSdkInfoRequestHearsEachAnswer) {
  std::vector<std::string> seen;
  AdControl& ads = AdControl::Instance();
  ads.GetAdInfo([&](const std::string& info) { seen.push_back("first " + info); });
  // There is one stored callback, and this request overwrites the first. An answer does not use it
  // up, so both v1 and v2 reach the second request.
  ads.GetAdInfo([&](const std::string& info) { seen.push_back("second " + info); });
  AndroidControl::Instance().GetSdkInfoCallback("v1");
  EXPECT_EQ(ads.m_AdInfo->SDKInfo(), "v1");
  AndroidControl::Instance().GetSdkInfoCallback("v2");
  EXPECT_EQ(ads.m_AdInfo->SDKInfo(), "v2");
  EXPECT_EQ(seen, (std::vector<std::string>{"second v1", "second v2"}));
}

TEST_F(AdFacade, TheStateRecordExistsFromCreationAndIsNeverReplaced) {
  // Kept as the identity to compare with after the operations below.
  AdModel* model = AdControl::Instance().m_AdInfo.get();
  ASSERT_NE(model, nullptr);
  EXPECT_FALSE(model->IsRedEnvelope());
  EXPECT_FALSE(model->IsChannel());
  EXPECT_FALSE(model->IsLoad());
  EXPECT_EQ(model->SDKInfo(), "");
  // The flags are moved off their initial false, so a record that was reset or rebuilt on the way
  // would show.
  model->IsRedEnvelope(true);
  model->IsChannel(true);
  model->IsLoad(true);
  AdControl::Instance().ShowIntAd("loading");
  AdControl::Instance().GetAdInfo([](const std::string&) {});
  AndroidControl::Instance().GetSdkInfoCallback("info");
  EXPECT_EQ(AdControl::Instance().m_AdInfo.get(), model);
  EXPECT_TRUE(model->IsRedEnvelope() && model->IsChannel() && model->IsLoad());
  EXPECT_EQ(model->SDKInfo(), "info");
}

}  // namespace
