// The online map tiles on a loopback tile server through the engine and the real HTTP client: a miss is
// fetched once with the program's User-Agent and stored, a hit (also in a later run) asks nothing, a failed
// or unusable tile leaves the built-in tile in its place and is not asked again, the stored tiles are held
// under the size limit by removing the first stored, and no more than the allowed transfers run at once.
#include "engine/map/tile_cache.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/ui/map_view.hpp"
#include "engine/scene/node.hpp"
#include "support/http_engine_rig.hpp"
#include "support/loopback_server.hpp"

namespace {

using engine::TileCache;
using engine::mercator::TileKey;
using test_support::Answer;

// A tile body as the cache sees one: the PNG signature and `size` bytes in all.
std::string tile_bytes(std::size_t size, char fill) {
  std::string bytes("\x89PNG\r\n\x1a\n", 8);
  bytes.resize(size, fill);
  return bytes;
}

std::string tile_path(const TileKey& key) {
  return "/tiles/" + std::to_string(key.z) + "/" + std::to_string(key.x) + "/" + std::to_string(key.y) + ".png";
}

class TileCacheTest : public ::testing::Test {
 protected:
  TileCacheTest() {
    engine::Log::instance().set_echo(false);
    engine::Log::instance().take();
    dir = std::filesystem::path(::testing::TempDir()) /
          ("tile-cache-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir);
  }
  ~TileCacheTest() override {
    std::filesystem::remove_all(dir);
    engine::Log::instance().set_echo(true);
  }

  engine::TileCacheSettings settings(std::uintmax_t max_bytes = 1 << 20, std::size_t transfers = 4) const {
    return {server.url("/tiles/{z}/{x}/{y}.png"), dir, max_bytes, transfers, "vpnui/test"};
  }
  void serve(const TileKey& key, Answer answer) { server.answer(tile_path(key), std::move(answer)); }
  bool fetched(TileCache& cache, const TileKey& key) {
    cache.picture(key);
    return rig.run_until([&] { return cache.stored(key); });
  }

  test_support::LoopbackServer server;
  test_support::HttpEngineRig rig;
  std::filesystem::path dir;
};

TEST_F(TileCacheTest, AMissIsFetchedOnceAndStoredAndAHitAsksNothingAlsoInALaterRun) {
  const TileKey key{3, 4, 2};
  serve(key, {200, tile_bytes(300, 'a'), "image/png"});
  {
    TileCache cache(settings(), rig.engine);
    int arrivals = 0;
    cache.set_on_arrival([&] { ++arrivals; });
    EXPECT_EQ(cache.picture(key), "") << "not stored yet: the map draws the built-in tile";
    EXPECT_EQ(cache.picture(key), "") << "asked twice while on its way: fetched once";
    ASSERT_TRUE(rig.run_until([&] { return cache.stored(key); }));
    EXPECT_EQ(arrivals, 1);
    EXPECT_EQ(cache.picture(key), "Map/Cache/3/4/2");
    EXPECT_EQ(std::filesystem::file_size(dir / "3" / "4" / "2.png"), 300U);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].target, "/tiles/3/4/2.png");
    EXPECT_EQ(requests[0].header("User-Agent"), "vpnui/test");
  }
  TileCache later(settings(), rig.engine);
  EXPECT_EQ(later.picture(key), "Map/Cache/3/4/2") << "the stored tile is found again";
  EXPECT_EQ(later.stored_bytes(), 300U);
  rig.run_frames(5);
  EXPECT_EQ(server.requests().size(), 1U);
}

TEST_F(TileCacheTest, AFailedOrUnusableTileStaysBuiltInAndIsNotAskedAgain) {
  struct Row {
    const char* name;
    Answer answer;
    const char* logged;
  };
  const Row rows[] = {
      {"HTTP 500", {500, "down", "text/plain"}, "failed: HTTP 500"},
      {"not a picture", {200, "<html>busy</html>", "text/html"}, "refused: not a PNG or JPEG picture"},
      {"too large", {200, tile_bytes(engine::kMaxTileBytes + 1, 'b'), "image/png"}, "refused: larger than"},
  };
  int y = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const TileKey key{2, 1, y++};
    serve(key, row.answer);
    TileCache cache(settings(), rig.engine);
    const std::size_t asked = server.requests().size();
    cache.picture(key);
    ASSERT_TRUE(rig.run_until([&] { return cache.transfers() == 0; }));
    EXPECT_EQ(cache.picture(key), "");
    rig.run_frames(3);
    EXPECT_EQ(server.requests().size(), asked + 1) << "a failed tile is not asked again";
    EXPECT_FALSE(std::filesystem::exists(dir / "2" / "1" / (std::to_string(key.y) + ".png")));
    const auto log = engine::Log::instance().take();
    ASSERT_EQ(log.size(), 1U);
    EXPECT_NE(log[0].find("map tile 2/1/" + std::to_string(key.y) + " " + row.logged), std::string::npos) << log[0];
  }
}

TEST_F(TileCacheTest, TheMapDrawsTheBuiltInTileWhereTheOnlineOneFailed) {
  serve({1, 0, 0}, {200, tile_bytes(100, 'c'), "image/png"});
  serve({1, 1, 0}, {500, "down", "text/plain"});  // and the lower row is not on the server at all
  TileCache cache(settings(), rig.engine);
  auto node = engine::Node::create("Map");
  auto& map = node->add_component<engine::MapView>();
  map.set_zoom(1);
  map.set_tile_source([&cache](const TileKey& key) { return cache.picture(key); });
  const engine::ScreenRect rect{0, 0, 512, 256};
  map.pieces(rect);
  ASSERT_TRUE(rig.run_until([&] { return cache.transfers() == 0 && cache.stored({1, 0, 0}); }));
  std::vector<std::string> pictures;
  for (const auto& piece : map.pieces(rect)) {
    pictures.push_back(piece.picture);
  }
  EXPECT_EQ(pictures,
            (std::vector<std::string>{"Map/Cache/1/0/0", "Map/Tiles/1/1/0", "Map/Tiles/1/0/1", "Map/Tiles/1/1/1"}));
  engine::Log::instance().take();
}

TEST_F(TileCacheTest, TheFirstStoredTilesGoOnceTheLimitIsPassed) {
  const TileKey a{4, 0, 0}, b{4, 1, 0}, c{4, 2, 0};
  for (const TileKey& key : {a, b, c}) {
    serve(key, {200, tile_bytes(1000, 'd'), "image/png"});
  }
  {
    TileCache cache(settings(2500), rig.engine);
    ASSERT_TRUE(fetched(cache, a));
    ASSERT_TRUE(fetched(cache, b));
    EXPECT_EQ(cache.stored_count(), 2U);
    ASSERT_TRUE(fetched(cache, c));
    EXPECT_FALSE(cache.stored(a)) << "the first stored went";
    EXPECT_TRUE(cache.stored(b));
    EXPECT_EQ(cache.stored_bytes(), 2000U);
    EXPECT_FALSE(std::filesystem::exists(dir / "4" / "0" / "0.png"));
    EXPECT_TRUE(std::filesystem::exists(dir / "4" / "1" / "0.png"));
  }
  // A smaller limit in a later run removes the first stored at once.
  TileCache smaller(settings(1500), rig.engine);
  EXPECT_FALSE(smaller.stored(b));
  EXPECT_TRUE(smaller.stored(c));
  EXPECT_EQ(smaller.stored_bytes(), 1000U);
}

TEST_F(TileCacheTest, NoMoreThanTheAllowedTransfersRunAtOnceAndTheLastAskedGoFirst) {
  std::vector<TileKey> keys;
  for (int x = 0; x < 8; ++x) {
    keys.push_back({3, x, 0});
    server.answer_when_released(tile_path(keys.back()), {200, tile_bytes(64, 'e'), "image/png"});
  }
  TileCache cache(settings(1 << 20, 3), rig.engine);
  for (const TileKey& key : keys) {
    cache.picture(key);
  }
  EXPECT_EQ(cache.transfers(), 3U);
  ASSERT_TRUE(rig.run_until([&] { return server.requests().size() >= 3; }));
  rig.run_frames(20);
  EXPECT_EQ(server.requests().size(), 3U);
  // One transfer ends, so one waiting tile starts: of the waiting ones, the last asked. (Ending all three at once
  // would start three, whose requests reach the server in any order.)
  server.release(tile_path(keys[0]));
  ASSERT_TRUE(rig.run_until([&] { return server.requests().size() >= 4; }));
  EXPECT_EQ(server.requests()[3].target, "/tiles/3/7/0.png");
  for (const TileKey& key : keys) {
    server.release(tile_path(key));
  }
  ASSERT_TRUE(rig.run_until([&] { return cache.stored_count() == keys.size(); }));
  EXPECT_EQ(server.requests().size(), keys.size());
}

}  // namespace
