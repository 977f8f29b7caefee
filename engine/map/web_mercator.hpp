// The Web Mercator projection and the XYZ tile scheme that online tile services and the built-in tiles
// share: at zoom z the world is a square of 256 * 2^z pixels, x growing east from longitude -180 and y
// growing south from the top latitude (about 85.05 degrees), cut into 2^z by 2^z tiles named z/x/y.
// Pure functions of doubles, so that the map widget and its tests agree to the last bit.
#pragma once

#include <cstdint>
#include <vector>

namespace engine::mercator {

/// Pixels along a tile's side.
inline constexpr int kTileSize = 256;
/// The latitude at which the projected world is square; the map never goes past it.
inline constexpr double kMaxLatitude = 85.05112877980659;

/// A place on the Earth in degrees.
struct GeoPoint {
  double lon = 0.0;
  double lat = 0.0;
  friend bool operator==(const GeoPoint&, const GeoPoint&) = default;
};

/// A point of the projected world in pixels of zoom 0 (0..256 on both axes).
struct WorldPoint {
  double x = 0.0;
  double y = 0.0;
};

/// Longitude wrapped into [-180, 180) and latitude held within +-kMaxLatitude, so that any answer, however
/// wild, names a point of the map. A value that is not a number becomes 0.
GeoPoint held_in_projection(GeoPoint point);

/// The point's place in the zoom-0 world (latitude held first).
WorldPoint project(GeoPoint point);
/// The place of a zoom-0 world point; x wraps round the world, y is held inside it.
GeoPoint unproject(WorldPoint point);

/// Pixels of zoom-0 world per pixel at `zoom`.
double world_per_pixel(int zoom);

/// One tile of the scheme.
struct TileKey {
  int z = 0;
  int x = 0;
  int y = 0;
  friend bool operator==(const TileKey&, const TileKey&) = default;
  friend bool operator<(const TileKey& a, const TileKey& b) {
    return a.z != b.z ? a.z < b.z : a.x != b.x ? a.x < b.x : a.y < b.y;
  }
};

/// A tile in view: which tile, and where its top-left corner lies in view pixels.
struct VisibleTile {
  TileKey key;
  double left = 0.0;
  double top = 0.0;
};

/// The tiles that cover a view of `width` x `height` pixels centred on `center` at `zoom`, row by row from
/// the top-left, each once. Columns wrap round the world (the same tile may show twice on a view wider
/// than the world); rows beyond the poles are left out.
std::vector<VisibleTile> visible_tiles(WorldPoint center, int zoom, double width, double height);

/// The tile of zoom `zoom` that holds `key` (an ancestor, for a zoom not deeper than the key's), and the
/// part of it `key` covers, in unit coordinates: where a missing tile can be drawn from.
struct TilePart {
  TileKey tile;
  double u = 0.0;
  double v = 0.0;
  double size = 1.0;
};
TilePart ancestor_part(TileKey key, int zoom);

}  // namespace engine::mercator
