// The server list page: rows per country in catalogue order, the marks, the selection and what leaving does.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/json/json_writer.hpp"
#include "src/net/http_restful.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/support/loopback_server.hpp"

namespace {

using app_test::AppTest;
using app_test::IntAd;

// A row's mark is one of two pictures; a row that is not selected shows the second one, not an
// empty picture.
constexpr const char* kSelected = "Texture/UI/jiedian_xuanzhong";
constexpr const char* kOther = "Texture/UI/jiedian_weixuan";

std::string Catalogue(const std::vector<std::string>& codes, const std::string& recommend = "de") {
  std::string nodes;
  for (std::size_t k = 0; k < codes.size(); ++k) {
    nodes += std::string(k == 0 ? "" : ",") + R"({"c":")" + codes[k] + R"(","i":"10.0.0.)" + std::to_string(k + 1) + R"(","p":443})";
  }
  return R"({"nodes":[)" + nodes + R"(],"recommend":{"c":")" + recommend + R"(","i":"10.9.9.9","p":1194}})";
}

class ServerList : public AppTest {
 protected:
  void Open() {
    ASSERT_EQ(Tap("MainView.ClickVpnNode"), std::optional<std::string>("MainView.ClickVpnNode"));
    // RunTo takes a point in time, not a duration, hence the sum. The quarter of a second lets the
    // page finish opening before a test looks at it or taps it.
    RunTo(engine.time() + 0.25);
  }
  engine::Node& Content() { return Node("Canvas/Pages/VpnNodeView/List/Content"); }
  VpnNodeView& List() { return PageOf<VpnNodeView>("VpnNodeView"); }
  // Reads one named part of each row from top to bottom: the text where the part has a label,
  // otherwise the picture of its image. Each row must have the part, and the part must carry one
  // of the two, since neither pointer is checked.
  std::vector<std::string> Column(const char* part) {
    std::vector<std::string> out;
    for (const auto& row : Content().children()) {
      if (const auto* label = row->find(part)->get_component<engine::Label>()) {
        out.push_back(label->text());
      } else {
        out.push_back(row->find(part)->get_component<engine::Image>()->picture());
      }
    }
    return out;
  }
  std::vector<std::string> Marks() { return Column("Select"); }
  std::string HomeCountry() { return LabelAt("Canvas/Pages/MainView/Server/Country").text(); }
};

TEST_F(ServerList, OneRowPerCountryInCatalogueOrderMarkedBySavedIndex) {
  struct Row {
    const char* name;
    std::vector<std::string> codes;
    int saved;
    std::vector<std::string> rows;
    std::vector<std::string> flags;
    std::vector<std::string> marks;
  };
  // The saved index counts rows from 0. With three rows the valid values are 0 to 2, so 3 marks
  // none, and so does -1. The last case is a readable catalogue with an empty list, where index 0
  // has no row to mark.
  const Row rows[] = {
      {"a country's later entries are never offered", {"US", "JP", "US", "DE"}, 0, {"US", "JP", "DE"},
       {"Texture/UI/US", "Texture/UI/JP", "Texture/UI/DE"}, {kSelected, kOther, kOther}},
      {"codes differing in case are two rows with one flag", {"us", "US"}, 1, {"us", "US"},
       {"Texture/UI/US", "Texture/UI/US"}, {kOther, kSelected}},
      {"a saved index past the rows marks none", {"de", "fr", "jp"}, 3, {"de", "fr", "jp"},
       {"Texture/UI/DE", "Texture/UI/FR", "Texture/UI/JP"}, {kOther, kOther, kOther}},
      {"a negative saved index marks none", {"de"}, -1, {"de"}, {"Texture/UI/DE"}, {kOther}},
      {"no entries, no rows", {}, 0, {}, {}, {}},
  };
  Start();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Catalogue and index are written before the page opens, because the rows are built from them
    // on opening.
    App().m_NodeData = Catalogue(row.codes);
    engine.store().set_int("VpnSelect", row.saved);
    Open();
    EXPECT_EQ(Column("Country"), row.rows);
    EXPECT_EQ(Column("CountryIcon"), row.flags);
    EXPECT_EQ(Marks(), row.marks);
    // The cases share one page object, so this also shows that the list of marks is rebuilt: going
    // from three rows to two must not leave five.
    EXPECT_EQ(List().m_CountrySelect.size(), row.rows.size());
    ASSERT_EQ(Tap("VpnNodeView.ClickBack"), std::optional<std::string>("VpnNodeView.ClickBack"));
    RunTo(engine.time() + 0.25);
  }
}

TEST_F(ServerList, EachRowBehindItsCountrysFirstEntryShowsTheCountrysName) {
  Start();
  App().m_NodeData = Catalogue({"US", "JP", "US", "xx"});
  Open();
  // A code without a known name keeps its row and shows an empty name.
  EXPECT_EQ(Column("Name"), (std::vector<std::string>{"United States", "Japan", ""}));
  ASSERT_EQ(List().m_VpnList.size(), 3u);
  EXPECT_EQ(List().m_VpnList[0].i, std::optional<std::string>("10.0.0.1"));
  EXPECT_EQ(List().m_VpnNode.size(), 4u);
}

TEST_F(ServerList, RightAfterStartUpTheFirstRowIsMarkedWhateverWasRecommended) {
  Start();
  // The recommended country is not in the list, so a mark that followed the recommendation would
  // have no row to go to. The mark comes from VpnSelect, which the start-up set to 0.
  App().m_NodeData = Catalogue({"fr", "jp"}, "zz");
  Open();
  EXPECT_EQ(Marks(), (std::vector<std::string>{kSelected, kOther}));
}

TEST_F(ServerList, ATapMarksTheRowAloneSelectsItsEntryAndTheHomePageFollowsOnLeaving) {
  Start();
  App().m_NodeData = Catalogue({"de", "fr", "jp"});
  Home().RefreshView();
  Open();
  Calls();
  // The number is the row's argument, counted from 0, so this taps "jp".
  ASSERT_EQ(Tap("VpnNodeView.ClickNode", 2), std::optional<std::string>("VpnNodeView.ClickNode"));
  EXPECT_EQ(Marks(), (std::vector<std::string>{kOther, kOther, kSelected}));
  EXPECT_EQ(engine.store().get_int("VpnSelect", -1), 2);
  EXPECT_EQ(App().m_VpnData, (VpnData{std::string("jp"), std::string("10.0.0.3"), 443}));
  EXPECT_TRUE(OnTop("VpnNodeView")) << "a tap does not close the page";
  // The tap has changed the store and the selected entry at once, but the home page below is
  // repainted on leaving and until then shows its old, empty country.
  EXPECT_EQ(HomeCountry(), "");
  EXPECT_TRUE(Calls().empty());
  ASSERT_EQ(Tap("VpnNodeView.ClickBack"), std::optional<std::string>("VpnNodeView.ClickBack"));
  // Read straight after the tap on the back control: the home page is already right while the list
  // page is still closing.
  EXPECT_EQ(HomeCountry(), "jp");
  EXPECT_EQ(ImageAt("Canvas/Pages/MainView/Server/CountryIcon").picture(), "Texture/UI/JP");
  EXPECT_EQ(Calls(), std::vector<std::string>{IntAd("switch_country")});
  RunTo(engine.time() + 0.25);
  EXPECT_FALSE(Page("VpnNodeView").active_self());
  Tap("MainView.ClickConnect");
  // The connect call carries the tapped row's entry, which ties the selection to what the host is
  // asked to open.
  EXPECT_EQ(Calls(), std::vector<std::string>{R"({"call":"connectVpn","args":["{\"c\":\"jp\",\"i\":\"10.0.0.3\",\"p\":443}"]})"});
}

TEST_F(ServerList, LeavingWithoutATapStillAsksForTheInterstitialByControlAndByBackKey) {
  Start();
  App().m_NodeData = Catalogue({"de"});
  for (const bool by_key : {false, true}) {
    SCOPED_TRACE(by_key ? "Back key" : "back control");
    Open();
    Calls();
    if (by_key) {
      Back();
    } else {
      Tap("VpnNodeView.ClickBack");
    }
    EXPECT_EQ(Calls(), std::vector<std::string>{IntAd("switch_country")});
    RunTo(engine.time() + 0.25);
    EXPECT_FALSE(Page("VpnNodeView").active_self());
  }
}

TEST_F(ServerList, ThreeOpeningsGiveTheSameRowsNeverDuplicates) {
  Start();
  // "de" appears twice, so rows could double in two ways: by repeating the country, or by adding
  // to the rows of the opening before.
  App().m_NodeData = Catalogue({"de", "fr", "de", "jp"});
  for (int opening = 0; opening < 3; ++opening) {
    Open();
    EXPECT_EQ(Column("Country"), (std::vector<std::string>{"de", "fr", "jp"})) << "opening " << opening;
    EXPECT_EQ(List().m_CountrySelect.size(), 3u);
    Back();
    RunTo(engine.time() + 0.25);
  }
}

TEST_F(ServerList, AnUnreadableStoredCatalogueShowsNoRowsAndSaysWhy) {
  Start();
  App().m_NodeData = Catalogue({"de", "fr"});
  // The page is first filled with two rows, so that the empty list below proves the old rows were
  // removed and not merely that none were added.
  Open();
  Back();
  RunTo(engine.time() + 0.25);
  // This is valid JSON of the wrong shape, a number where the list of entries belongs.
  App().m_NodeData = "{\"nodes\":7}";
  TakeLog();
  Open();
  EXPECT_TRUE(Content().children().empty());
  EXPECT_TRUE(List().m_CountrySelect.empty());
  const std::vector<std::string> log = TakeLog();
  // The comparison stops at the colon, because the reason that follows comes from the JSON reader.
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
    return line.starts_with("VpnNodeView: the stored catalogue cannot be read: ");
  }));
}

TEST_F(ServerList, TheMenuControlOpensTheSettingsPage) {
  Start();
  Open();
  ASSERT_EQ(Tap("VpnNodeView.ClickMenu"), std::optional<std::string>("VpnNodeView.ClickMenu"));
  EXPECT_TRUE(OnTop("SetUpView"));
}

class ServerListFetching : public ServerList {
 protected:
  void SetUp() override {
    UseHttp();
    catalogue = {server.url("/"), "{}"};
  }
  // The catalogue is passed as a string value, so the writer escapes its quotes and it arrives as
  // text within the JSON.
  std::string Envelope(const std::string& data) {
    return engine::JsonWriter().begin_object().key("ret").value("200").key("data").value(data).end_object().take();
  }
  test_support::LoopbackServer server;
};

TEST_F(ServerListFetching, OpenedBeforeAnyAnswerItAsksAndTheAnswerFillsItWithTheRecommendedServer) {
  // Both requests are held back until release, so the page is surely open and empty when the
  // answers come.
  server.answer_when_released("/", {200, Envelope(Catalogue({"fr", "de"}, "de")), "application/json"});
  Start();
  Open();
  ASSERT_TRUE(server.wait_for_requests(2)) << "the start-up's request and the page's own";
  EXPECT_TRUE(Content().children().empty());
  // A row cannot be tapped before the answer; the answer then sets the selection to the recommended server.
  server.release("/");
  ASSERT_TRUE(RunUntil([] { return HttpRestful::Instance().waiting_tasks() == 0; }));
  Frames(1);
  EXPECT_EQ(Column("Country"), (std::vector<std::string>{"fr", "de"}));
  EXPECT_EQ(App().m_VpnData, (VpnData{std::string("de"), std::string("10.9.9.9"), 1194}));
}

TEST_F(ServerListFetching, WhileNoCatalogueIsHeldEveryOpeningAsksAgain) {
  // A refusal without data leaves no catalogue behind, which is the condition for asking again on
  // each opening.
  server.answer("/", {200, R"({"ret":"500"})", "application/json"});
  Start();
  for (int opening = 1; opening <= 2; ++opening) {
    Open();
    // The start-up's request counts too: the first opening waits for 2 requests in all, the second
    // for 3.
    ASSERT_TRUE(server.wait_for_requests(static_cast<std::size_t>(opening) + 1));
    // The answer must be in before the list is checked; an empty list would otherwise show only
    // that nothing had arrived yet.
    ASSERT_TRUE(RunUntil([] { return HttpRestful::Instance().waiting_tasks() == 0; }));
    EXPECT_TRUE(Content().children().empty());
    Back();
    RunTo(engine.time() + 0.25);
  }
}

}  // namespace
