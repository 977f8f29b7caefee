// libFuzzer target for the geolocation answer reader: any text is either refused with a one-line reason or
// read into a location with both coordinates and a status of success (or none); the labels' coordinate text
// of such a location reads back, and the map's place for it lies inside the projection.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/map/web_mercator.hpp"
#include "src/pages/location_view.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  const auto read = read_location_answer(answer);
  if (!read) {
    if (read.error().empty() || read.error().find('\n') != std::string::npos) {
      __builtin_trap();
    }
    return 0;
  }
  const LocationData& location = read.value();
  if (std::isnan(location.lat) || std::isnan(location.lon) || (location.status && *location.status != "success")) {
    __builtin_trap();
  }
  for (const double value : {location.lat, location.lon}) {
    const std::string text = coordinate_text(value);
    if (text.empty() || (std::isfinite(value) && std::strtod(text.c_str(), nullptr) == 0.0 && value != 0.0)) {
      __builtin_trap();
    }
  }
  const engine::mercator::GeoPoint held = engine::mercator::held_in_projection({location.lon, location.lat});
  if (!(held.lon >= -180.0 && held.lon < 180.0 && std::fabs(held.lat) <= engine::mercator::kMaxLatitude)) {
    __builtin_trap();
  }
  return 0;
}
