// The Web Mercator maths and the map widget: projection round trips and the values that hold any answer
// inside the map, which tiles a view needs, built-in ancestors of deeper tiles, and the map's pan, zoom about
// a point, constant-size markers and clipping to its rectangle.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/map/web_mercator.hpp"
#include "engine/scene/node.hpp"
#include "engine/ui/map_view.hpp"

namespace {

using namespace engine::mercator;

// Longitudes are held in a range that includes -180 and excludes 180: 200 becomes 200 - 360 =
// -160, and -540 becomes -180. Latitudes are clamped instead of wrapped. The comparison is exact,
// so a place already in range must not pass through rounding arithmetic.
TEST(WebMercator, AnyPlaceIsHeldInsideTheProjection) {
  struct Row {
    const char* name;
    GeoPoint in, out;
  };
  const Row rows[] = {
      {"in range keeps its bits", {-97.822, 37.751}, {-97.822, 37.751}},
      {"east of the antimeridian wraps", {200, 10}, {-160, 10}},
      {"far west wraps", {-540, 0}, {-180, 0}},
      {"180 is -180", {180, 0}, {-180, 0}},
      {"past the north limit", {0, 91}, {0, kMaxLatitude}},
      {"past the south limit", {0, -1000}, {0, -kMaxLatitude}},
      {"not a number is 0", {std::nan(""), std::nan("")}, {0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(held_in_projection(row.in), row.out);
  }
}

TEST(WebMercator, ProjectionAndItsInverseAgree) {
  // The world is 256 units wide at zoom 0, so longitude 0 and the equator fall on 128. Y grows
  // southwards: the north limit is at 0.
  EXPECT_DOUBLE_EQ(project({0, 0}).x, 128.0);
  EXPECT_DOUBLE_EQ(project({0, 0}).y, 128.0);
  EXPECT_NEAR(project({0, kMaxLatitude}).y, 0.0, 1e-9);
  EXPECT_NEAR(project({-180, -kMaxLatitude}).x, 0.0, 1e-9);
  for (const GeoPoint p : {GeoPoint{8.6821, 50.1109}, GeoPoint{-97.822, 37.751}, GeoPoint{151.2, -33.9}}) {
    const GeoPoint back = unproject(project(p));
    EXPECT_NEAR(back.lon, p.lon, 1e-9);
    EXPECT_NEAR(back.lat, p.lat, 1e-9);
  }
}

TEST(WebMercator, AViewNeedsOnlyTheTilesItMeetsWrappedRoundTheWorld) {
  // 980 x 700 at zoom 3 on the origin (pixel 1024, 1024): columns 2..5 and rows 2..5 of the world's 8.
  const auto tiles = visible_tiles(project({0, 0}), 3, 980, 700);
  // Half of 980 is 490, so the view spans pixels 534 to 1514, columns 2 to 5; vertically 674 to
  // 1374 gives rows 2 to 5. The first tile starts at 512, which is 22 pixels left of the view's
  // edge.
  EXPECT_EQ(tiles.size(), 4U * 4U);
  EXPECT_EQ(tiles.front().key, (TileKey{3, 2, 2}));
  EXPECT_DOUBLE_EQ(tiles.front().left, 2 * 256.0 - (1024 - 490));
  // At zoom 0 a wide view shows the one tile side by side, and nothing past the poles.
  const auto world = visible_tiles(project({0, 0}), 0, 980, 700);
  // The view spans pixels -362 to 618 of a world 256 wide, which meets columns -2 to 2. They are
  // five copies of one tile, so the keys wrap to column 0.
  EXPECT_EQ(world.size(), 5U);
  for (const VisibleTile& t : world) {
    EXPECT_EQ(t.key, (TileKey{0, 0, 0}));
  }
  EXPECT_TRUE(visible_tiles(project({0, 0}), 3, 0, 700).empty());
}

TEST(WebMercator, ADeeperTileIsAPartOfItsBuiltInAncestor) {
  // Two zooms lie between 7 and 5, so the coordinates are divided by 4: 67 gives 16 remainder 3
  // and 43 gives 10 remainder 3. The part is a quarter of the ancestor's side and starts at 3/4 on
  // both axes.
  const TilePart p = ancestor_part({7, 67, 43}, 5);
  EXPECT_EQ(p.tile, (TileKey{5, 16, 10}));
  EXPECT_DOUBLE_EQ(p.size, 0.25);
  EXPECT_DOUBLE_EQ(p.u, 0.75);
  EXPECT_DOUBLE_EQ(p.v, 0.75);
  // Zoom 4 is not deeper than 5, so the tile stands for itself, whole.
  const TilePart same = ancestor_part({4, 3, 9}, 5);
  EXPECT_EQ(same.tile, (TileKey{4, 3, 9}));
  EXPECT_DOUBLE_EQ(same.size, 1.0);
}

// Drives the widget directly, with no engine or input. The node is declared first because the map
// reference is taken from it and stays valid only while the node lives.
class MapWidget : public ::testing::Test {
 protected:
  std::shared_ptr<engine::Node> node = engine::Node::create("Map");
  engine::MapView& map = node->add_component<engine::MapView>();
  const engine::ScreenRect rect{50, 200, 980, 700};
};

TEST_F(MapWidget, ADragMovesTheMapWithTheFingerAndAZoomKeepsThePlaceUnderThePointer) {
  map.set_zoom(3);
  map.set_center({0, 0});
  map.pan_by({256, 0});  // a finger moving right by a tile drags the world with it: the centre goes west
  // At zoom 3 the world is 8 tiles round, so one tile is 360 / 8 = 45 degrees.
  EXPECT_NEAR(map.center().lon, -360.0 / 8, 1e-9);
  map.set_center({10, 20});
  const engine::Vec2 pointer{200, -100};
  const WorldPoint before = project(map.center());
  const double per_before = world_per_pixel(3);
  // The pointer is measured from the map's centre with y upwards, while world y grows southwards,
  // so a pointer at y -100 lies at +100 in the world.
  const WorldPoint under{before.x + 200 * per_before, before.y + 100 * per_before};
  map.zoom_about(1, pointer);
  EXPECT_EQ(map.zoom(), 4);
  const WorldPoint after = project(map.center());
  EXPECT_NEAR(after.x + 200 * world_per_pixel(4), under.x, 1e-9);
  EXPECT_NEAR(after.y + 100 * world_per_pixel(4), under.y, 1e-9);
  // The first argument is a number of zoom steps, and the result is clamped to kMaxZoom.
  map.zoom_about(100, pointer);
  EXPECT_EQ(map.zoom(), engine::MapView::kMaxZoom);
}

TEST_F(MapWidget, MarkersKeepTheirScreenSizeUnderZoomAndEveryPieceStaysInsideTheMap) {
  map.set_center({0, 0});
  map.create_marker({0, 0}, "", "").set_scale(2);
  for (const int zoom : {0, 3, 5, 9}) {
    SCOPED_TRACE(zoom);
    map.set_zoom(zoom);
    const auto pieces = map.pieces(rect);
    ASSERT_FALSE(pieces.empty());
    // The marker comes after the tiles in the list, so the last piece is the marker while there is
    // just one.
    const engine::MapView::Piece& marker = pieces.back();
    EXPECT_EQ(marker.picture, "Texture/UI/map_marker");
    EXPECT_FLOAT_EQ(marker.rect.w, 2 * engine::MapView::kMarkerSize);
    EXPECT_FLOAT_EQ(marker.rect.y + marker.rect.h, rect.y + rect.h / 2) << "the tip is on the place";
    for (const auto& piece : pieces) {
      // A piece's part is a fraction of its own rectangle. A 256 wide tile placed at x 28 in a map
      // that begins at 50 would need a part starting at 22 / 256 to stay inside.
      const engine::ScreenRect shown{piece.rect.x + piece.part.x * piece.rect.w, piece.rect.y + piece.part.y * piece.rect.h,
                                     piece.part.w * piece.rect.w, piece.part.h * piece.rect.h};
      EXPECT_GE(shown.x, rect.x - 1e-3F);
      EXPECT_GE(shown.y, rect.y - 1e-3F);
      EXPECT_LE(shown.right(), rect.right() + 1e-3F);
      EXPECT_LE(shown.bottom(), rect.bottom() + 1e-3F);
    }
  }
  map.set_zoom(7);
  EXPECT_EQ(map.pieces(rect).front().picture.rfind("Map/Tiles/5/", 0), 0U) << "deeper zooms enlarge the built-in zoom 5";
  map.remove_markers();
  EXPECT_TRUE(map.markers().empty());
}

TEST_F(MapWidget, ATileSourceIsUsedWhereItHasAPictureAndTheBuiltInTileElsewhere) {
  map.set_zoom(2);
  // An empty string from the source means it has no picture for that tile. At zoom 2 the world is
  // 1024 pixels wide and the view 980, so column 1 and other columns are both in sight wherever
  // the centre lies.
  map.set_tile_source([](const TileKey& key) { return key.x == 1 ? "Tile/" + std::to_string(key.y) : std::string(); });
  const auto before = map.revision();
  map.tiles_changed();
  EXPECT_NE(map.revision(), before);
  bool online = false;
  bool builtin = false;
  for (const auto& piece : map.pieces(rect)) {
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    online |= piece.picture.rfind("Tile/", 0) == 0;
    builtin |= piece.picture.rfind("Map/Tiles/2/", 0) == 0;
  }
  EXPECT_TRUE(online);
  EXPECT_TRUE(builtin);
}

}  // namespace
