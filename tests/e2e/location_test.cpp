// The IP location page through the real binary: a table of geolocation answers from a loopback service
// (labels as sent, the map centred there with one marker of scale 2, or nothing changed and one log line
// for an answer that is no location), two quick openings, the map dragged and zoomed with the automation's
// drag and wheel, and online tiles from a loopback tile server stored under the data dir.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/home_session.hpp"

namespace {

using home_e2e::Number;
using home_e2e::Quoted;
using home_e2e::Session;

// A plain copy of what the map reports at one moment, so that a state taken before a drag or an
// answer can be compared with a later one.
struct MapState {
  double lon = 0;
  double lat = 0;
  int zoom = 0;
  std::vector<double> marker_scales;
};

// Each test starts its own program against local services. `geo` answers both the location request
// and, when asked for, the map tiles, so its request list can hold both kinds.
class LocationE2e : public ::testing::Test {
 protected:
  LocationE2e() : catalogue(dir.path()) {}

  // Settings pointing at the test's catalogue, its geolocation service and, with `tiles`, its tile server.
  std::unique_ptr<Session> Run(bool tiles = false) {
    // A file name of its own, because the catalogue service has already written its settings.json
    // into the same directory.
    const std::filesystem::path config = dir.path() / "location-settings.json";
    std::ofstream out(config);
    // The text is built in pieces: this statement closes the geolocation object but leaves the
    // outer one open, so that the optional map member can follow before the last brace.
    out << R"({"catalogue":{"url":)" << Quoted(catalogue.server().url("/")) << R"(},"http":{"ca_file":)"
        << Quoted(catalogue.server().certificate_file()) << R"(},"geolocation":{"url":)" << Quoted(geo.url("/json/"))
        << "}";
    if (tiles) {
      // The program fills in the placeholders: zoom 3, column 4, row 2 becomes /tiles/3/4/2.png.
      out << R"(,"map":{"tiles":)" << Quoted(geo.url("/tiles/{z}/{x}/{y}.png")) << R"(,"zoom":3})";
    }
    out << "}";
    // Closing writes out the buffered text; the program started on the next line must find the
    // whole file.
    out.close();
    auto s = std::make_unique<Session>(dir.path() / "data", config);
    s->ToHome();
    return s;
  }

  static MapState Map(Session& s) {
    // The answer has to stay alive while `map` is read, since simdjson elements only point into
    // the parsed document.
    const e2e::Answer a = s.Get("LocationView.m_Map");
    simdjson::dom::element map = a.at("map");
    MapState state;
    // The centre comes as longitude first, then latitude. Number also takes whole values, which a
    // centre such as 10, -20 may be sent as.
    state.lon = Number(map["center"].at(0));
    state.lat = Number(map["center"].at(1));
    state.zoom = static_cast<int>(int64_t(map["zoom"]));
    for (simdjson::dom::element marker : map["markers"].get_array()) {
      state.marker_scales.push_back(Number(marker["scale"]));
    }
    return state;
  }

  // Runs frames until `done` holds; the answers move in real time.
  static bool Until(Session& s, const std::function<bool()>& done) {
    // The limit is in real time because the program's own clock is manual and moves only by the
    // frames run here. The condition is tested before the first frame, so one that already holds
    // costs none.
    const auto deadline = std::chrono::steady_clock::now() + e2e::kDeadline;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) {
        return false;
      }
      s.Frames(1);
    }
    return true;
  }

  // A line of the program's log holds `part`.
  static bool Logged(Session& s, std::string_view part) {
    // Searches all the lines the program returns, old ones included, so a caller that waits for a
    // new line needs a text no earlier step has logged.
    const e2e::Answer answer = s.Call("log");
    for (simdjson::dom::element line : answer.at("lines").get_array()) {
      if (std::string_view(line).find(part) != std::string_view::npos) {
        return true;
      }
    }
    return false;
  }

  // Only taps and lets no time pass, so a caller that needs the page at rest advances the clock
  // itself. A failed assertion here leaves this helper, not the calling test.
  static void Open(Session& s) {
    ASSERT_EQ(s.Tap("MainApp.ShowLocationView"), "MainApp.ShowLocationView");
  }
  static void Leave(Session& s) {
    ASSERT_EQ(s.Tap("LocationView.ClickBack"), "LocationView.ClickBack");
    // Lets the closing animation end, so that the next opening starts from a closed page.
    s.Advance(0.5);
  }

  // `dir` must stay first: the catalogue writes its settings there while being constructed, and
  // members are destroyed in reverse order, so the directory goes last.
  e2e::TempDir dir;
  home_e2e::CatalogueService catalogue;
  test_support::LoopbackServer geo;
};

TEST_F(LocationE2e, EachAnswerFillsThePageOrChangesNothingAndLogsWhy) {
  struct Row {
    const char* name;
    test_support::Answer answer;
    // For a location: the labels and the map centre; else the log line that says why.
    const char* lat_label;
    const char* lon_label;
    double lat, lon;
    // Null marks a row that is a location, and the test chooses its branch by it.
    const char* logged;
  };
  // The order matters: one session runs all rows, and a failing row is compared with the last
  // location before it, here 37.751, -97.822. The status fail row carries coordinates to show that
  // they are ignored. The last row keeps its labels as sent while the map limits latitude 95.5 to
  // the Web Mercator edge and wraps longitude 200 to 200 - 360 = -160.
  const Row rows[] = {
      {"a full answer",
       {200, R"({"status":"success","country":"Japan","regionName":"Tokyo","city":"Tokyo","lat":35.6762,"lon":139.6503,"timezone":"Asia/Tokyo","query":"10.9.8.7"})", "application/json"},
       "Lat:35.6762", "Lon:139.6503", 35.6762, 139.6503, nullptr},
      {"integer coordinates", {200, R"({"city":"Null Island","lat":10,"lon":-20})", "application/json"},
       "Lat:10", "Lon:-20", 10, -20, nullptr},
      {"long fractions and extra members",
       {200, R"({"lat":37.75100000000000477,"lon":-97.82199999999999562,"zip":"x","isp":{"a":[1,2]},"city":"Middle"})", "application/json"},
       "Lat:37.751", "Lon:-97.822", 37.751, -97.822, nullptr},
      {"HTTP 500", {500, "down", "text/plain"}, nullptr, nullptr, 0, 0, "the geolocation request failed"},
      {"not JSON", {200, "<html>", "text/html"}, nullptr, nullptr, 0, 0, "the geolocation answer cannot be read"},
      {"status fail", {200, R"({"status":"fail","message":"reserved range","lat":1,"lon":2})", "application/json"},
       nullptr, nullptr, 0, 0, "reports status fail"},
      {"out of range", {200, R"({"city":"Far","lat":95.5,"lon":200})", "application/json"},
       "Lat:95.5", "Lon:200", 85.0511287798066, -160, nullptr},
  };
  auto s = Run();
  std::string lat_shown;
  MapState shown;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    geo.answer("/json/", row.answer);
    // Requests add up over the rows, so the count before opening tells this row's request from
    // earlier ones.
    const std::size_t asked = geo.requests().size();
    Open(*s);
    ASSERT_TRUE(Until(*s, [&] { return geo.requests().size() > asked; }));
    EXPECT_EQ(geo.requests().back().method, "GET");
    EXPECT_EQ(geo.requests().back().body, "");
    if (row.logged == nullptr) {
      // A received request does not mean an applied answer, hence the second wait. Neighbouring
      // locations have different latitude labels, so a label left from before cannot end it early.
      ASSERT_TRUE(Until(*s, [&] { return s->Text("LocationView.m_Latitude") == row.lat_label; }));
      EXPECT_EQ(s->Text("LocationView.m_Longitude"), row.lon_label);
      const MapState map = Map(*s);
      EXPECT_NEAR(map.lat, row.lat, 1e-4);
      EXPECT_NEAR(map.lon, row.lon, 1e-4);
      EXPECT_EQ(map.marker_scales, std::vector<double>{2.0}) << "one marker at scale 2";
      lat_shown = row.lat_label;
      shown = map;
    } else {
      ASSERT_TRUE(Until(*s, [&] { return Logged(*s, row.logged); }));
      // Gives a wrong late change two frames to appear before the page is compared.
      s->Frames(2);
      EXPECT_EQ(s->Text("LocationView.m_Latitude"), lat_shown) << "nothing on the page changes";
      const MapState map = Map(*s);
      EXPECT_DOUBLE_EQ(map.lat, shown.lat);
      EXPECT_DOUBLE_EQ(map.lon, shown.lon);
      // The marker is the one the last good answer placed.
      EXPECT_EQ(map.marker_scales.size(), 1U);
    }
    Leave(*s);
  }
}

TEST_F(LocationE2e, TwoQuickOpeningsApplyBothAnswersAndLeaveOneMarker) {
  // The server answers its two requests on threads of their own. The later answer is held until the
  // earlier one is on the page, so that they reach the program in the order they were made.
  std::atomic<int> served{0};
  // Fulfilled by the test once "First" is on the page, which lets the handler send the second
  // answer.
  std::promise<void> first_shown;
  const std::shared_future<void> first_on_page = first_shown.get_future().share();
  geo.serve("/json/", [&served, first_on_page](const test_support::ReceivedRequest&) {
    if (++served == 1) {
      return test_support::Answer{200, R"({"city":"First","lat":1,"lon":1})", "application/json"};
    }
    // The wait is bounded so that a test that stops early does not hold the server's thread for
    // good.
    first_on_page.wait_for(std::chrono::seconds(10));
    return test_support::Answer{200, R"({"city":"Second","lat":2,"lon":2})", "application/json"};
  });
  auto s = Run();
  Open(*s);
  // The first request is still open when the page closes and opens again; its answer must be
  // applied all the same.
  s->Back();
  Open(*s);
  ASSERT_TRUE(Until(*s, [&] { return geo.requests().size() == 2; }));
  ASSERT_TRUE(Until(*s, [&] { return s->Text("LocationView.m_City") == "First"; }));
  first_shown.set_value();
  ASSERT_TRUE(Until(*s, [&] { return s->Text("LocationView.m_City") == "Second"; }));
  s->Frames(3);
  EXPECT_EQ(Map(*s).marker_scales.size(), 1U) << "the second answer replaced the first one's marker";
}

TEST_F(LocationE2e, TheMapPansUnderADragAndZoomsUnderTheWheel) {
  geo.answer("/json/", {200, R"({"city":"Here","lat":0,"lon":0})", "application/json"});
  auto s = Run();
  Open(*s);
  ASSERT_TRUE(Until(*s, [&] { return s->Text("LocationView.m_City") == "Here"; }));
  // The rectangle is read only after the opening animation, when the page no longer moves.
  s->Advance(0.5);
  const e2e::Answer map = s->Get("LocationView.m_Map");
  simdjson::dom::element rect = map.at("rect");
  // The rectangle is x, y, width, height, so the centre is the corner plus half the size.
  const double cx = Number(rect.at(0)) + Number(rect.at(2)) / 2;
  const double cy = Number(rect.at(1)) + Number(rect.at(3)) / 2;
  const MapState before = Map(*s);
  ASSERT_EQ(before.zoom, 3);

  // Dragged slowly to the right: the world follows the finger, so the centre moves west.
  const e2e::Answer drag = s->Call("drag", R"("from":[)" + std::to_string(cx - 200) + "," + std::to_string(cy) +
                                               R"(],"to":[)" + std::to_string(cx + 200) + "," + std::to_string(cy) +
                                               R"(],"seconds":1.0)");
  EXPECT_TRUE(drag.is_null("hit"));
  // Time for any movement after the release to end, so that the centre is read at rest.
  s->Advance(2.0);
  const MapState dragged = Map(*s);
  // With 256-pixel tiles the world is 256 * 8 = 2048 pixels wide at zoom 3, so 380 pixels are 380
  // / 2048 * 360, about 67 degrees. The limit of 10 is deliberately loose.
  EXPECT_LT(dragged.lon, before.lon - 10) << "about 380 pixels of zoom 3 is some 67 degrees";
  EXPECT_NEAR(dragged.lat, before.lat, 1e-6);
  EXPECT_EQ(dragged.zoom, 3);

  s->Call("wheel", R"("x":)" + std::to_string(cx) + R"(,"y":)" + std::to_string(cy) + R"(,"dy":-1)");
  s->Frames(1);
  EXPECT_EQ(Map(*s).zoom, 4) << "a wheel turned up zooms in";
  // One unit of dy is one zoom level and positive zooms out: 4 - 2 = 2.
  s->Call("wheel", R"("x":)" + std::to_string(cx) + R"(,"y":)" + std::to_string(cy) + R"(,"dy":2)");
  s->Frames(1);
  EXPECT_EQ(Map(*s).zoom, 2);
  EXPECT_NEAR(Map(*s).lon, dragged.lon, 1e-6) << "zooming about the centre keeps it";
}

TEST_F(LocationE2e, OnlineTilesComeFromTheTileServerAndAreStoredUnderTheDataDir) {
  std::ifstream tile_file(std::string(VPNUI_BINARY_DIR) + "/assets/tiles/3/4/2.png", std::ios::binary);
  std::stringstream png;
  png << tile_file.rdbuf();
  // A missing file would leave the stream empty, and every tile answer would then be no picture.
  ASSERT_FALSE(png.str().empty());
  // Zoom 3 has 2^3 = 8 columns and 8 rows. All 64 tiles get the same picture, so it does not
  // matter which ones the view needs.
  for (int x = 0; x < 8; ++x) {
    for (int y = 0; y < 8; ++y) {
      geo.answer("/tiles/3/" + std::to_string(x) + "/" + std::to_string(y) + ".png", {200, png.str(), "image/png"});
    }
  }
  geo.answer("/json/", {200, R"({"city":"Here","lat":0,"lon":0})", "application/json"});
  auto s = Run(true);
  Open(*s);
  ASSERT_TRUE(Until(*s, [&] { return s->Text("LocationView.m_City") == "Here"; }));
  s->Advance(0.5);
  // A headless run draws only for a picture: drawing the map asks for its tiles.
  const std::string shot = (dir.path() / "location.png").string();
  s->Call("screenshot", R"("path":)" + Quoted(shot));
  ASSERT_TRUE(Until(*s, [&] {
    std::size_t tiles = 0;
    for (const auto& request : geo.requests()) {
      tiles += request.target.starts_with("/tiles/") ? 1 : 0;
    }
    return tiles >= 16;
  }));
  for (const auto& request : geo.requests()) {
    if (request.target.starts_with("/tiles/")) {
      EXPECT_EQ(request.header("User-Agent"), std::string("vpnui/") + VPNUI_VERSION);
    }
  }
  const std::filesystem::path stored_root = dir.path() / "data" / "map-tiles";
  ASSERT_TRUE(Until(*s, [&] {
    std::size_t stored = 0;
    // The directory may not exist yet, and files appear while it is walked. With an error code
    // this ends the count instead of throwing, and Until tries again.
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(stored_root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      stored += it->path().extension() == ".png" ? 1 : 0;
    }
    return stored >= 16;
  }));
  // Draws the map again now that tiles are stored, so that the log checks below also cover this
  // drawing.
  s->Call("screenshot", R"("path":)" + Quoted(shot));
  EXPECT_FALSE(Logged(*s, "unreadable picture")) << "the stored tiles decode";
  EXPECT_FALSE(Logged(*s, "map tile")) << "no tile failed";
}

}  // namespace
