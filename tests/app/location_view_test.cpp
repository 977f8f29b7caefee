// The IP location page on the real layout against a loopback geolocation service: the state label, the
// answer's labels and coordinates, the map's centre and single marker, and every failed look-up leaving the
// page as it was with one log line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "src/net/http_restful.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/support/loopback_server.hpp"

namespace {

using app_test::AppTest;

constexpr const char* kGood =
    R"({"status":"success","country":"United States","regionName":"Kansas","city":"Wichita","lat":37.751,"lon":-97.822,"timezone":"America/Chicago","query":"203.0.113.9"})";

class Location : public AppTest {
 protected:
  // The address comes from the running loopback server, and both settings are written in the
  // constructor so that they are in place before SetUp calls Start. The start zoom of 4 is the
  // base the zoom checks below count from.
  Location() : server(test_support::LoopbackServer::Scheme::http) {
    location.url = server.url("/json/");
    location.start_zoom = 4;
  }
  void SetUp() override {
    UseHttp();
    Start();
  }
  LocationView& Page() { return PageOf<LocationView>("LocationView"); }
  engine::MapView& Map() { return *Page().m_Map; }
  /// Opens the page and waits for the answer to `count` requests in all.
  void OpenAndWait(std::size_t count) {
    // The count is the total since the server was created, not per opening, so callers raise it by
    // one each time. Both conditions are needed: the server has the request before its answer has
    // been handled, and an empty task list alone does not show that this opening's request
    // arrived. A failed ASSERT here leaves just this helper, and the calling test goes on.
    App().ShowLocationView();
    ASSERT_TRUE(RunUntil([&] { return server.requests().size() >= count && HttpRestful::Instance().waiting_tasks() == 0; }));
    Frames(1);
  }
  // The order is region, city, country, time zone, latitude, longitude. The expected lists in the
  // rows and the index 4 used further down depend on it.
  std::vector<std::string> Labels() {
    const LocationView& p = Page();
    return {p.m_Region->text(), p.m_City->text(), p.m_Country->text(), p.m_Timezone->text(), p.m_Latitude->text(),
            p.m_Longitude->text()};
  }

  test_support::LoopbackServer server;
};

TEST_F(Location, AGoodAnswerFillsTheLabelsAndLeavesOneMarkerWhereItSays) {
  struct Row {
    const char* name;
    std::string body;
    std::vector<std::string> labels;
    // Longitude comes before latitude here, the reverse of the JSON bodies, so the last two values
    // of a row must be given in that order.
    double lon, lat;
  };
  // The labels show the number as sent, to 15 significant digits, while the map normalises it. In
  // the last row longitude 200 wraps to 200 - 360 = -160 and latitude 91 is held at the
  // projection's limit, yet the labels still read 91 and 200. Missing and null members give empty
  // labels.
  const Row rows[] = {
      {"a full answer", kGood, {"Kansas", "Wichita", "United States", "America/Chicago", "Lat:37.751", "Lon:-97.822"}, -97.822, 37.751},
      {"whole-number coordinates and extra members", R"({"lat":10,"lon":-20,"city":"X","zip":"1","isp":{"a":1}})",
       {"", "X", "", "", "Lat:10", "Lon:-20"}, -20, 10},
      {"long fractions keep 15 significant digits", R"({"lat":12.3456789012345678,"lon":0.1000000000000000055,"city":null})",
       {"", "", "", "", "Lat:12.3456789012346", "Lon:0.1"}, 0.1, 12.3456789012345678},
      {"coordinates out of range show as sent, the map holds them", R"({"lat":91,"lon":200})",
       {"", "", "", "", "Lat:91", "Lon:200"}, -160, engine::mercator::kMaxLatitude},
  };
  std::size_t requests = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    server.answer("/json/", {200, row.body, "application/json"});
    OpenAndWait(++requests);
    EXPECT_EQ(Labels(), row.labels);
    EXPECT_NEAR(Map().center().lon, row.lon, 1e-9);
    EXPECT_NEAR(Map().center().lat, row.lat, 1e-9);
    // The page is opened once per row on the same map, so one marker also means that the marker of
    // the row before is gone. The ASSERT guards the index 0 used below.
    ASSERT_EQ(Map().markers().size(), 1U);
    EXPECT_NEAR(Map().markers()[0]->position().lon, row.lon, 1e-4);
    EXPECT_NEAR(Map().markers()[0]->position().lat, row.lat, 1e-4);
    EXPECT_EQ(Map().markers()[0]->scale(), 2.0F);
    EXPECT_EQ(Map().zoom(), 4) << "the answer moves the map, never its zoom";
    EXPECT_EQ(server.requests().back().method, "GET");
    EXPECT_EQ(server.requests().back().target, "/json/");
    EXPECT_EQ(server.requests().back().body, "");
  }
  TakeLog();
}

TEST_F(Location, AFailedLookUpChangesNothingAndSaysWhyInOneLine) {
  // A good answer comes first so that there are labels, a marker and a centre to lose. A failure
  // that cleared the page would go unnoticed on an empty one.
  server.answer("/json/", {200, kGood, "application/json"});
  OpenAndWait(1);
  const std::vector<std::string> before = Labels();
  struct Row {
    const char* name;
    test_support::Answer answer;
    const char* logged;
  };
  // The status row carries valid coordinates and must still be refused, so the status outranks
  // them. In the row with a line end the JSON escape decodes to a real line break, which has to be
  // logged as a backslash and an n to keep the report on one line.
  const Row rows[] = {
      {"HTTP 500", {500, "oops", "text/plain"}, "LocationView: the geolocation request failed"},
      {"not JSON", {200, "<html>", "text/html"}, "LocationView: the geolocation answer cannot be read"},
      {"a wrong member type", {200, R"({"lat":"37","lon":1})", "application/json"}, "LocationView: the geolocation answer cannot be read"},
      {"status fail", {200, R"({"status":"fail","message":"private range","lat":0,"lon":0})", "application/json"},
       "LocationView: the geolocation service reports status fail"},
      {"a status with a line end", {200, R"({"status":"fail\nnext","lat":1,"lon":2})", "application/json"},
       "LocationView: the geolocation service reports status fail\\nnext"},
      {"no coordinates", {200, R"({"status":"success","city":"Nowhere"})", "application/json"},
       "LocationView: the geolocation answer has no lat or no lon"},
  };
  // Starts at 1 because the baseline opening has already made a request.
  std::size_t requests = 1;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TakeLog();
    server.answer("/json/", row.answer);
    OpenAndWait(++requests);
    EXPECT_EQ(Labels(), before);
    ASSERT_EQ(Map().markers().size(), 1U);
    // No failing body carries this latitude: they hold 0, 1, a string or none at all, so a map
    // that followed one of them would show here.
    EXPECT_NEAR(Map().center().lat, 37.751, 1e-9);
    const std::vector<std::string> log = TakeLog();
    const auto lines = std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("LocationView"); });
    EXPECT_EQ(lines, 1);
    // Compares the beginning of the line, so a report may go on with further detail.
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.starts_with(row.logged); }));
  }
}

TEST_F(Location, TheStateLabelNamesTheHomeStateAndTwoQuickOpeningsEndWithOneMarker) {
  server.answer("/json/", {200, kGood, "application/json"});
  struct Row {
    int state;
    const char* shown;
  };
  // The four openings follow each other without waiting for an answer, and the label is read at
  // once, so it must come from the home page's state and not from the network. State 7 has no name
  // and is shown as its number.
  for (const Row row : {Row{0, "NO_CONNECT"}, Row{1, "CONNECTING"}, Row{2, "CONNECTED"}, Row{7, "7"}}) {
    Home().m_ConnectState = static_cast<ConnectState>(row.state);
    App().ShowLocationView();
    EXPECT_EQ(Page().m_ConnectState->text(), row.shown);
  }
  // Waits for all four requests to finish before counting markers, as a late answer could
  // otherwise still add one after the check.
  ASSERT_TRUE(RunUntil([&] { return server.requests().size() >= 4 && HttpRestful::Instance().waiting_tasks() == 0; }));
  EXPECT_EQ(Map().markers().size(), 1U);
  EXPECT_EQ(Labels()[4], "Lat:37.751");
  TakeLog();
}

TEST_F(Location, TheZoomControlsStepAboutTheCentreWithinTheMapsRange) {
  Home().m_ConnectState = ConnectState::NO_CONNECT;
  server.answer("/json/", {200, kGood, "application/json"});
  OpenAndWait(1);
  RunTo(Time() + 0.3);
  ASSERT_EQ(Tap("LocationView.ClickZoomIn"), "LocationView.ClickZoomIn");
  EXPECT_EQ(Map().zoom(), 5);
  EXPECT_NEAR(Map().center().lon, -97.822, 1e-9);
  // From zoom 5 the first five taps reach 0. The other three must still be taken by the button but
  // leave the zoom at 0.
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(Tap("LocationView.ClickZoomOut"), "LocationView.ClickZoomOut");
  }
  EXPECT_EQ(Map().zoom(), 0);
  TakeLog();
}

}  // namespace
