/*
 * Shows where the device's public address is located. Configure prepares the map and its optional
 * tile cache; each opening then slides the page in, shows the connection state and starts a GET
 * through HttpRestful. The answer comes back in a later frame to Apply, which has
 * read_location_answer check it before touching any label or the map. Failures end in a log line.
 */
#include "src/pages/location_view.hpp"

#include <charconv>
#include <cmath>
#include <utility>

#include "engine/core/log.hpp"
#include "engine/layout/component_types.hpp"
#include "engine/runtime/engine.hpp"
#include "engine/text/printable.hpp"
#include "engine/json/json_reader.hpp"
#include "engine/ui/map_view.hpp"
#include "engine/ui/widgets.hpp"
#include "src/app/main_app.hpp"
#include "src/app/register_components.hpp"
#include "src/net/http_restful.hpp"
#include "src/pages/main_view.hpp"
#include "src/pages/page_presentation.hpp"

namespace {

constexpr float kMarkerScale = 2.0F;

std::string StateName(ConnectState state) {
  switch (state) {
    case ConnectState::NO_CONNECT:
      return "NO_CONNECT";
    case ConnectState::CONNECTING:
      return "CONNECTING";
    case ConnectState::CONNECTED:
      return "CONNECTED";
  }
  // Reached only by a value outside the named enumerators, which is shown as its number.
  return std::to_string(static_cast<std::int32_t>(state));
}

}  // namespace

engine::ComponentType describe_location_view() {
  return engine::Describe<LocationView>("LocationView")
      .ref("m_ConnectState", &LocationView::m_ConnectState)
      .ref("m_Region", &LocationView::m_Region)
      .ref("m_City", &LocationView::m_City)
      .ref("m_Country", &LocationView::m_Country)
      .ref("m_Timezone", &LocationView::m_Timezone)
      .ref("m_Latitude", &LocationView::m_Latitude)
      .ref("m_Longitude", &LocationView::m_Longitude)
      .ref("m_Map", &LocationView::m_Map)
      .op("ShowView", &LocationView::ShowView)
      .op("ClickBack", &LocationView::ClickBack)
      .op("ClickMenu", &LocationView::ClickMenu)
      .op("ClickZoomIn", &LocationView::ClickZoomIn)
      .op("ClickZoomOut", &LocationView::ClickZoomOut)
      .done();
}

// The status is tested before the coordinates, so an answer that reports its own failure is logged
// with that status and not as one lacking lat or lon.
engine::Result<LocationData> read_location_answer(std::string_view answer) {
  auto read = engine::read_json<LocationData>(answer);
  if (!read) {
    return engine::failed("the geolocation answer cannot be read: " + read.error());
  }
  const LocationData& data = read.value();
  if (data.status && *data.status != "success") {
    return engine::failed("the geolocation service reports status " + engine::excerpt(engine::escape_controls(*data.status)));
  }
  // NaN is the members' starting value, so it marks a coordinate the answer did not give; 0 passes
  // as a real position.
  if (std::isnan(data.lat) || std::isnan(data.lon)) {
    return engine::failed(std::string("the geolocation answer has no lat or no lon"));
  }
  return read;
}

std::string coordinate_text(double value) {
  char buffer[32];
  // At most 15 significant digits hide binary rounding: 0.1 + 0.2 prints as 0.3. The longest
  // output, with sign, point and exponent, is 22 characters, so 32 suffice. to_chars writes no
  // terminating null, hence the string is built from the pointer range.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  return std::string(buffer, result.ptr);
}

void LocationView::Configure(LocationSettings settings) {
  // The parameter is moved from here, so everything below has to read m_Settings.
  m_Settings = std::move(settings);
  m_Map->set_zoom(m_Settings.start_zoom);
  if (m_Settings.tiles) {
    tiles_ = std::make_unique<engine::TileCache>(*m_Settings.tiles, engine::Engine::current());
    tiles_->set_on_arrival([map = m_Map] { map->tiles_changed(); });
    // The lambda holds a bare pointer to the cache that tiles_ owns, so the source is valid only
    // as long as that cache lives.
    m_Map->set_tile_source([tiles = tiles_.get()](const engine::mercator::TileKey& key) { return tiles->picture(key); });
  }
}

void LocationView::ShowView() {
  pages::slide_in(node());
  RefreshView();
}

void LocationView::RefreshView() {
  // Written before the URL test, so the state appears even when there is nothing to ask. It is
  // read once per call and does not follow later changes by itself.
  m_ConnectState->set_text(StateName(MainApp::Current().m_MainView->m_ConnectState));
  if (!m_Settings.url) {
    engine::log_line("LocationView: no geolocation URL is set; nothing asked");
    return;
  }
  // Each call starts its own request and none replaces an earlier one; with several waiting, the
  // answer that arrives last decides what the page shows.
  HttpRestful::Instance().Get(*m_Settings.url, [this](bool failed, const std::string& answer) { Apply(failed, answer); });
}

void LocationView::Apply(bool failed, const std::string& answer) {
  if (failed) {
    engine::log_line("LocationView: the geolocation request failed: " + engine::excerpt(answer));
    return;
  }
  // The whole answer is checked before the first label is written, so a rejected one cannot leave
  // the page half updated.
  const auto read = read_location_answer(answer);
  if (!read) {
    engine::log_line("LocationView: " + read.error());
    return;
  }
  const LocationData& data = read.value();
  // A missing text clears its label, so nothing from an earlier look-up remains beside the new
  // position.
  m_Region->set_text(data.regionName.value_or(std::string()));
  m_City->set_text(data.city.value_or(std::string()));
  m_Country->set_text(data.country.value_or(std::string()));
  m_Timezone->set_text(data.timezone.value_or(std::string()));
  m_Latitude->set_text("Lat:" + coordinate_text(data.lat));
  m_Longitude->set_text("Lon:" + coordinate_text(data.lon));
  m_Map->set_center({data.lon, data.lat});
  // Earlier markers go first; otherwise each successful look-up would add one more.
  m_Map->remove_markers();
  // The marker takes single precision, as the map's marker positions do.
  const engine::mercator::GeoPoint at{static_cast<float>(data.lon), static_cast<float>(data.lat)};
  m_Map->create_marker(at, std::string(), std::string()).set_scale(kMarkerScale);
}

void LocationView::ClickBack() { pages::slide_out(node()); }

void LocationView::ClickMenu() { MainApp::Current().ShowSetUpView(); }

void LocationView::ClickZoomIn() { m_Map->zoom_about(1, {0.0F, 0.0F}); }

void LocationView::ClickZoomOut() { m_Map->zoom_about(-1, {0.0F, 0.0F}); }

void LocationView::update() {
  if (pages::back_pressed_on_top(*this)) {
    ClickBack();
  }
}
