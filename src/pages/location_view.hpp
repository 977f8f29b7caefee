// The IP location page: each opening shows the connection state and asks the geolocation service where
// the device's public address is; a good answer fills the region, city, country, time zone and coordinate
// labels and puts a single marker on the map, centred there. A failed request, an answer that is not a
// location object, a "status" other than "success" or an answer without both coordinates is a failed
// look-up: nothing on the page changes and one log line says why. Coordinates outside the map's range show
// in the labels as sent while the map centre and marker are held inside the projection.
//
// Errors: none cross this page; an answer that cannot be used is logged and dropped.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "engine/core/result.hpp"
#include "engine/json/json_record.hpp"
#include "engine/map/tile_cache.hpp"
#include "engine/scene/component.hpp"

namespace engine {
class Label;
class MapView;
}  // namespace engine

/// The geolocation answer; members by the service's names, all others skipped.
struct LocationData {
  /// NaN until the answer gives one, so that a missing coordinate is told apart from 0.
  double lat = std::numeric_limits<double>::quiet_NaN();
  double lon = std::numeric_limits<double>::quiet_NaN();
  std::optional<std::string> regionName;
  std::optional<std::string> city;
  std::optional<std::string> country;
  std::optional<std::string> timezone;
  /// The service's verdict; absent is taken as success.
  std::optional<std::string> status;

  static constexpr auto json_fields() {
    return std::tuple{engine::json_field("lat", &LocationData::lat, engine::json_any_number),
                      engine::json_field("lon", &LocationData::lon, engine::json_any_number),
                      engine::json_field("regionName", &LocationData::regionName),
                      engine::json_field("city", &LocationData::city),
                      engine::json_field("country", &LocationData::country),
                      engine::json_field("timezone", &LocationData::timezone),
                      engine::json_field("status", &LocationData::status)};
  }
};

/// Reads a geolocation answer: the location, or why it is none (the answer cannot be read, its status is
/// not "success", it has no lat or no lon) as the text the page logs after "LocationView: ".
engine::Result<LocationData> read_location_answer(std::string_view answer);

/// A coordinate in general decimal form with at most 15 significant digits and no trailing zeros
/// (37.751 gives "37.751", 0 gives "0").
std::string coordinate_text(double value);

/// Where the page asks and how its map opens; handed in by the main scene's builder, not by the layout.
struct LocationSettings {
  /// The geolocation URL, "/json/" path included; absent when there is none to ask.
  std::optional<std::string> url;
  /// The map's zoom when the page is first shown.
  std::int32_t start_zoom = 3;
  /// Where online tiles come from and are kept; absent for the built-in tiles alone.
  std::optional<engine::TileCacheSettings> tiles;
};

class LocationView final : public engine::Component {
 public:
  // Set by the page layout, every one of them.
  engine::Label* m_ConnectState = nullptr;
  engine::Label* m_Region = nullptr;
  engine::Label* m_City = nullptr;
  engine::Label* m_Country = nullptr;
  engine::Label* m_Timezone = nullptr;
  engine::Label* m_Latitude = nullptr;
  engine::Label* m_Longitude = nullptr;
  /// The map; it holds the markers too.
  engine::MapView* m_Map = nullptr;

  LocationSettings m_Settings;

  /// Takes the settings, gives the map its start zoom and, with online tiles, its tile cache; the main
  /// scene's builder calls it once the layout has set the fields.
  void Configure(LocationSettings settings);

  /// Slides the page in, then RefreshView.
  void ShowView();
  /// Shows the connection state's name and sends the geolocation request.
  void RefreshView();
  /// Slides the page out; a request still waiting completes later all the same.
  void ClickBack();
  /// Opens the settings page.
  void ClickMenu();
  /// The map's + and - controls: one zoom step about the map's centre.
  void ClickZoomIn();
  void ClickZoomOut();
  /// The Back-key check: a Back release while this page is topmost calls ClickBack.
  void update() override;

 private:
  void Apply(bool failed, const std::string& answer);

  std::unique_ptr<engine::TileCache> tiles_;
};
