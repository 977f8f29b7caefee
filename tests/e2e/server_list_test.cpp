// The server list page through the real binary: rows per country from the catalogue the program fetched,
// the marks, what leaving asks for, and the walk a user makes: open the list, fling to its last row, pick
// it and connect with it.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "e2e/home_session.hpp"

namespace {

using home_e2e::CatalogueService;
using home_e2e::IntAd;
using home_e2e::kBanner;
using home_e2e::Session;

// Pictures in a row's Select part: this one marks the chosen row, kOther each of the rest.
constexpr const char* kSelected = "Texture/UI/jiedian_xuanzhong";
constexpr const char* kOther = "Texture/UI/jiedian_weixuan";

// Builds the path of one part of row `k`, counted from 0: Row(35, "Name") gives
// "VpnNodeView.m_Layout/35/Name".
std::string Row(int k, const char* part) { return "VpnNodeView.m_Layout/" + std::to_string(k) + "/" + part; }

// Taps the home page's server button and runs a quarter of a second before anything is read. A
// failed ASSERT leaves only this helper, so the calling test still goes on.
void Open(Session& s) {
  ASSERT_EQ(s.Tap("MainView.ClickVpnNode"), "MainView.ClickVpnNode");
  s.Advance(0.25);
}

// Reads a node's "rect" numbers in the order sent; the caller adds entries 1 and 3 to get the
// bottom edge.
std::vector<double> Rect(Session& s, const std::string& path) {
  std::vector<double> out;
  // The answer needs a name of its own: its JSON views point into its parser, and `at` is deleted
  // for temporaries.
  const e2e::Answer answer = s.Get(path);
  for (simdjson::dom::element v : answer.at("rect").get_array()) {
    out.push_back(home_e2e::Number(v));
  }
  return out;
}

// A session against a catalogue service of the test's own.
class ServerListE2e : public ::testing::Test {
 protected:
  // The session gets only the path of the service's config, so the caller must keep `service`
  // alive as long as the session; the tests do so by declaring the service first.
  std::unique_ptr<Session> Run(const CatalogueService& service) {
    return std::make_unique<Session>(dir.path() / "data", service.config());
  }
  // Collects one part of every row, top to bottom: the row count comes from the layout's children,
  // then each row is asked for separately.
  static std::vector<std::string> Rows(Session& s, const char* part) {
    std::vector<std::string> out;
    const e2e::Answer answer = s.Get("VpnNodeView.m_Layout");
    const auto rows = static_cast<int>(answer.at("children").get_array().size());
    for (int k = 0; k < rows; ++k) {
      const e2e::Answer a = s.Get(Row(k, part));
      // Text wins over picture, and a part with neither gives an empty string, so the same helper
      // reads "Country" codes and "Select" marks.
      out.push_back(a.is_null("text") ? (a.is_null("picture") ? "" : a.text("picture")) : a.text("text"));
    }
    return out;
  }
  e2e::TempDir dir;
};

TEST_F(ServerListE2e, RowsPerCountryAsTheCatalogueSendsThem) {
  struct Case {
    const char* name;
    std::string catalogue;
    std::vector<std::string> codes;
    std::vector<std::string> flags;
  };
  // In the first case US comes twice, so four nodes make three rows, and JP is recommended so that
  // a mark following the recommendation would show up on row 1 instead of row 0.
  const Case cases[] = {
      {"a country's later entries are never offered",
       R"({"nodes":[{"c":"US","i":"10.0.0.1","p":1},{"c":"JP","i":"10.0.0.2","p":2},{"c":"US","i":"10.0.0.3","p":3},)"
       R"({"c":"DE","i":"10.0.0.4","p":4}],"recommend":{"c":"JP","i":"10.0.0.2","p":2}})",
       {"US", "JP", "DE"}, {"Texture/UI/US", "Texture/UI/JP", "Texture/UI/DE"}},
      {"codes differing in case are two rows with one flag",
       R"({"nodes":[{"c":"us","i":"10.0.0.1","p":1},{"c":"US","i":"10.0.0.2","p":2}],"recommend":{"c":"us","i":"10.0.0.1","p":1}})",
       {"us", "US"}, {"Texture/UI/US", "Texture/UI/US"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own folder, so a selection stored by one case cannot reach the next.
    e2e::TempDir run_dir;
    CatalogueService service(run_dir.path(), c.catalogue);
    auto s = std::make_unique<Session>(run_dir.path() / "data", service.config());
    s->ToHome();
    Open(*s);
    EXPECT_EQ(Rows(*s, "Country"), c.codes);
    EXPECT_EQ(Rows(*s, "CountryIcon"), c.flags);
    // One mark per expected row, all unselected except the first.
    std::vector<std::string> marks(c.codes.size(), kOther);
    marks[0] = kSelected;
    EXPECT_EQ(Rows(*s, "Select"), marks) << "right after start-up the first row, whatever was recommended";
    // The second entry of a country is never behind a row: the first row's tap selects the first entry.
    ASSERT_EQ(s->Tap("VpnNodeView.ClickNode", 0), "VpnNodeView.ClickNode");
    EXPECT_EQ(s->Field("MainApp.m_VpnData"), R"({"c":")" + c.codes[0] + R"(","i":"10.0.0.1","p":1})");
  }
}

TEST_F(ServerListE2e, OpenedBeforeAnyAnswerItAsksThenTheAnswerFillsItAndSelectsTheRecommendedServer) {
  // The last argument holds the answer back until release("/") below, so the page opens with no
  // catalogue.
  CatalogueService service(dir.path(), home_e2e::kCatalogue, true);
  auto s = Run(service);
  s->Advance(5.5);
  s->CloseTerms();
  Open(*s);
  const e2e::Answer answer = s->Get("VpnNodeView.m_Layout");
  EXPECT_TRUE(answer.at("children").get_array().size() == 0) << "no rows before the answer";
  // Both requests must have come in before the release; otherwise the start-up's answer alone
  // could fill the list and the test would pass without the page having asked.
  ASSERT_TRUE(service.server().wait_for_requests(2)) << "the start-up's request and the page's own";
  service.server().release("/");
  // The answer comes in real time, not at a known frame, so the loop runs one frame at a time
  // until rows appear, bounded by the steady clock.
  const auto deadline = std::chrono::steady_clock::now() + e2e::kDeadline;
  for (;;) {
    const e2e::Answer layout = s->Get("VpnNodeView.m_Layout");
    if (layout.at("children").get_array().size() != 0) {
      break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    s->Frames(1);
  }
  EXPECT_EQ(Rows(*s, "Country"), (std::vector<std::string>{"jp", "us"}));
  EXPECT_EQ(s->Field("MainApp.m_VpnData"), R"({"c":"jp","i":"10.9.8.7","p":1194})");
}

TEST_F(ServerListE2e, ThreeOpeningsShowTheSameRowsAndEveryDepartureAsksForTheInterstitial) {
  CatalogueService service(dir.path());
  auto s = Run(service);
  s->ToHome();
  for (int opening = 0; opening < 3; ++opening) {
    SCOPED_TRACE("opening " + std::to_string(opening));
    Open(*s);
    EXPECT_EQ(Rows(*s, "Country"), (std::vector<std::string>{"jp", "us"}));
    // HostCalls gives only what was recorded since it was last read: the opening yields just the
    // banner, and the check after leaving sees just the interstitial.
    EXPECT_EQ(s->HostCalls(), std::vector<std::string>{kBanner});
    // The middle opening leaves by the back key and the other two by the page's button; both ways
    // must ask for the same advert.
    if (opening == 1) {
      s->Back();
    } else {
      ASSERT_EQ(s->Tap("VpnNodeView.ClickBack"), "VpnNodeView.ClickBack");
    }
    EXPECT_EQ(s->HostCalls(), std::vector<std::string>{IntAd("switch_country")}) << "left without a tap";
    s->Advance(0.25);
    EXPECT_FALSE(s->Visible("VpnNodeView"));
  }
  EXPECT_EQ(service.server().requests().size(), 1u) << "a held catalogue is never asked for again";
}

// The demo as a user meets it: 36 countries, more than the viewport holds.
TEST(ServerListDemoE2e, FlingToTheLastRowPickItLeaveAndConnectWithIt) {
  e2e::TempDir dir;
  // No config is passed, so the rows are the program's own; "--host record" lets the test read the
  // connect call at the end.
  Session s({"--headless", "--clock", "manual", "--automation", "stdio", "--data-dir", (dir.path() / "data").string(),
             "--host", "record"});
  s.ToHome();
  Open(s);
  // Rows count from 0, so the last of 36 is 35.
  constexpr int kLast = 35;
  const e2e::Answer answer = s.Get("VpnNodeView.m_Layout");
  EXPECT_EQ(answer.at("children").get_array().size(), 36u);
  EXPECT_FALSE(s.Get(Row(kLast, "Country")).flag("on_screen"));
  // Sent as a raw request because a refusal is the expected answer here.
  const e2e::Answer refused = s.program().call("tap", R"("op":"VpnNodeView.ClickNode","arg":35)");
  EXPECT_FALSE(refused.ok()) << "a row scrolled out cannot be tapped";
  EXPECT_EQ(s.Text(Row(kLast, "Name")), "Israel");

  double scroll = s.Get("Canvas/Pages/VpnNodeView/List").number("scroll");
  EXPECT_EQ(scroll, 0.0);
  // Each drag goes 900 units up in 0.1 s. Ten flings are the limit, so a list that stops short
  // fails at the check after the loop instead of running on.
  for (int fling = 0; fling < 10 && !s.Get(Row(kLast, "Country")).flag("on_screen"); ++fling) {
    const e2e::Answer drag = s.Call("drag", R"("from":[540,1500],"to":[540,600],"seconds":0.1)");
    // Moving the list must not count as tapping a row.
    EXPECT_TRUE(drag.is_null("hit"));
    // Gives the list two seconds to carry on and settle before its scroll is read.
    s.Advance(2.0);
    const double now = s.Get("Canvas/Pages/VpnNodeView/List").number("scroll");
    EXPECT_GT(now, scroll) << "each fling shows later rows";
    scroll = now;
  }
  ASSERT_TRUE(s.Get(Row(kLast, "Country")).flag("on_screen"));
  const std::vector<double> list = Rect(s, "Canvas/Pages/VpnNodeView/List");
  const std::vector<double> last = Rect(s, "VpnNodeView.m_Layout/35");
  EXPECT_LE(last[1] + last[3], list[1] + list[3]) << "the last row rests inside the viewport's bottom";
  EXPECT_EQ(s.Tap("VpnNodeView.ClickNode", kLast), "VpnNodeView.ClickNode");
  EXPECT_EQ(s.Picture(Row(kLast, "Select")), std::optional<std::string>(kSelected));
  EXPECT_EQ(s.Picture(Row(0, "Select")), std::optional<std::string>(kOther));
  const e2e::Answer store = s.Call("store");
  // The tap stores the row's index at once, while the home page still shows the old country until
  // the list is left.
  EXPECT_EQ(store.at("values")["VpnSelect"].get_int64().value(), kLast);
  EXPECT_EQ(s.Text("MainView.m_Country"), "de") << "the home page follows only when the list is left";

  ASSERT_EQ(s.Tap("VpnNodeView.ClickBack"), "VpnNodeView.ClickBack");
  s.Advance(0.5);
  EXPECT_EQ(s.Text("MainView.m_Country"), "il");
  EXPECT_EQ(s.Picture("MainView.m_CountryIcon"), std::optional<std::string>("Texture/UI/IL"));
  // Throws away the calls recorded so far, so the next check sees only what connecting sends.
  s.HostCalls();
  ASSERT_EQ(s.Tap("MainView.ClickConnect"), "MainView.ClickConnect");
  // The argument is itself JSON text inside a JSON array, hence the escaped quotes.
  EXPECT_EQ(s.HostCalls(), std::vector<std::string>{R"(connectVpn ["{\"c\":\"il\",\"i\":\"192.0.2.57\",\"p\":500}"])"});
}

}  // namespace
