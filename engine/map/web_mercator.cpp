/*
 * Converts between degrees, the zoom-0 world and tile indices. Longitude and x are cyclic and get
 * wrapped, while latitude and y have ends and get clamped. Zooms must stay within 0 to 30 where
 * they are used as shift counts.
 */
#include "engine/map/web_mercator.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine::mercator {
namespace {

constexpr double kWorld = kTileSize;

// fmod keeps the sign of its first operand, so -10 with period 360 gives -10 and is raised to 350.
double wrap(double value, double period) {
  const double r = std::fmod(value, period);
  return r < 0.0 ? r + period : r;
}

}  // namespace

GeoPoint held_in_projection(GeoPoint point) {
  const double lon = std::isfinite(point.lon) ? point.lon : 0.0;
  const double lat = std::isfinite(point.lat) ? point.lat : 0.0;
  // A longitude already in range keeps its exact bits.
  const double held_lon = lon >= -180.0 && lon < 180.0 ? lon : wrap(lon + 180.0, 360.0) - 180.0;
  return {held_lon, std::clamp(lat, -kMaxLatitude, kMaxLatitude)};
}

WorldPoint project(GeoPoint point) {
  const GeoPoint p = held_in_projection(point);
  const double phi = p.lat * std::numbers::pi / 180.0;
  // At the equator the tangent is 1 and its logarithm 0, so y is 0.5, or 128 in world pixels. The
  // clamp below absorbs rounding at the latitude limits.
  const double y = (1.0 - std::log(std::tan(std::numbers::pi / 4.0 + phi / 2.0)) / std::numbers::pi) / 2.0;
  return {(p.lon + 180.0) / 360.0 * kWorld, std::clamp(y, 0.0, 1.0) * kWorld};
}

GeoPoint unproject(WorldPoint point) {
  const double x = wrap(point.x, kWorld) / kWorld;
  const double y = std::clamp(point.y, 0.0, kWorld) / kWorld;
  const double lat = std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * y))) * 180.0 / std::numbers::pi;
  return held_in_projection({x * 360.0 - 180.0, lat});
}

double world_per_pixel(int zoom) { return std::ldexp(1.0, -zoom); }

std::vector<VisibleTile> visible_tiles(WorldPoint center, int zoom, double width, double height) {
  std::vector<VisibleTile> out;
  // Written as negations so that NaN sizes are turned away too.
  if (!(width > 0.0) || !(height > 0.0)) {
    return out;
  }
  const int count = 1 << zoom;
  const double scale = 1.0 / world_per_pixel(zoom);
  // The view's top-left corner in pixels of this zoom.
  const double left = center.x * scale - width / 2.0;
  const double top = center.y * scale - height / 2.0;
  const int first_col = static_cast<int>(std::floor(left / kTileSize));
  // Ceil minus one leaves out a tile that only touches the edge: a right edge at 512 ends with
  // column 1.
  const int last_col = static_cast<int>(std::ceil((left + width) / kTileSize)) - 1;
  const int first_row = std::max(0, static_cast<int>(std::floor(top / kTileSize)));
  const int last_row = std::min(count - 1, static_cast<int>(std::ceil((top + height) / kTileSize)) - 1);
  for (int row = first_row; row <= last_row; ++row) {
    for (int col = first_col; col <= last_col; ++col) {
      // With 4 columns, column -1 becomes tile 3, while its screen position still uses -1.
      const int x = ((col % count) + count) % count;
      out.push_back({{zoom, x, row}, col * static_cast<double>(kTileSize) - left, row * static_cast<double>(kTileSize) - top});
    }
  }
  return out;
}

TilePart ancestor_part(TileKey key, int zoom) {
  // For key 5/19/8 at zoom 3, up is 2 and span 4, giving tile 3/4/2 with size 0.25, u 0.75 and v
  // 0. A zoom deeper than the key's gives the key itself, whole.
  const int up = std::max(0, key.z - std::max(zoom, 0));
  const int span = 1 << up;
  TilePart part;
  part.tile = {key.z - up, key.x >> up, key.y >> up};
  part.size = 1.0 / span;
  part.u = (key.x - (part.tile.x << up)) * part.size;
  part.v = (key.y - (part.tile.y << up)) * part.size;
  return part;
}

}  // namespace engine::mercator
