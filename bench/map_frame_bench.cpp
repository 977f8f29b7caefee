// The map of the IP location page on the headless software frame: CPU per frame while a finger drags it
// to and fro, and per zoom step of the wheel, each against the same frames repainted whole; the
// tile cache's cost per visible tile when every tile is stored; and the making of the built-in tiles of
// each zoom as the build does it (one render of the whole zoom, cut into its tiles). Needs a build tree
// (the rasterised pictures and tiles).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/main_scene_rig.hpp"
#include "engine/core/clock.hpp"
#include "engine/map/tile_cache.hpp"
#include "engine/map/web_mercator.hpp"
#include "engine/runtime/engine.hpp"
#include "engine/ui/map_view.hpp"
#include "src/app/main_app.hpp"
#include "src/pages/location_view.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path& kBuild = bench::kBuildTree;
const fs::path& kSource = bench::kSourceTree;

/// The main scene after its start with the terms accepted and the IP location page open.
class LocationScene {
 public:
  LocationScene() {
    rig_.frames(30);
    MainApp::Current().ShowLocationView();
    rig_.frames(60);
    map_ = MainApp::Current().m_LocationView->m_Map;
    centre_ = engine::world_rect(map_->node()).centre;
  }

  double frame(bool whole = false) { return rig_.frame(whole); }
  /// Frame `n` of a cycle of two drags, right then left, 41 frames each: a press, 40 moves of 10 units
  /// with the release in the last; the next press catches the fling. The map moves in every frame.
  void drag_input(std::int64_t n) {
    const std::int64_t at = n % 82;
    const float sign = at < 41 ? 1.0F : -1.0F;
    const std::int64_t step = at % 41;
    const engine::Vec2 point{centre_.x + sign * (-200.0F + 10.0F * static_cast<float>(step)), centre_.y};
    using Kind = engine::InputEvent::Kind;
    rig_.engine().queue_input({step == 0 ? Kind::pointer_down : Kind::pointer_move, point});
    if (step == 40) {
      rig_.engine().queue_input({Kind::pointer_up, point});
    }
  }
  /// A wheel notch over the map's centre, in and out by turns.
  void zoom_input(std::int64_t n) {
    engine::InputEvent wheel{engine::InputEvent::Kind::wheel, centre_};
    wheel.notches = n % 2 == 0 ? -1.0F : 1.0F;
    rig_.engine().queue_input(wheel);
  }

 private:
  bench::MainSceneRig rig_;
  engine::MapView* map_ = nullptr;
  engine::Vec2 centre_{};
};

bool have_build_tree(benchmark::State& state) {
  if (!fs::exists(kBuild / "assets" / "tiles" / "0" / "0" / "0.png")) {
    state.SkipWithError("no build tree with the built-in tiles next to the benchmark");
    return false;
  }
  return true;
}

template <class Input>
void map_frames(benchmark::State& state, bool whole, Input input) {
  if (!have_build_tree(state)) {
    return;
  }
  LocationScene scene;
  double area = 0.0;
  std::int64_t frame = 0;
  for (auto _ : state) {
    (scene.*input)(frame++);
    area += scene.frame(whole);
  }
  bench::report_repainted_share(state, area, frame);
}

void BM_MapPan(benchmark::State& state) { map_frames(state, false, &LocationScene::drag_input); }
BENCHMARK(BM_MapPan)->Unit(benchmark::kMillisecond);

void BM_MapPanFullRepaint(benchmark::State& state) { map_frames(state, true, &LocationScene::drag_input); }
BENCHMARK(BM_MapPanFullRepaint)->Unit(benchmark::kMillisecond);

void BM_MapZoomStep(benchmark::State& state) { map_frames(state, false, &LocationScene::zoom_input); }
BENCHMARK(BM_MapZoomStep)->Unit(benchmark::kMillisecond);

void BM_MapZoomStepFullRepaint(benchmark::State& state) { map_frames(state, true, &LocationScene::zoom_input); }
BENCHMARK(BM_MapZoomStepFullRepaint)->Unit(benchmark::kMillisecond);

// The tile cache asked for each tile of a 980 x 700 view at zoom 3, every one of them stored: the cost the
// map pays per visible tile when it draws from online tiles.
void BM_TileCachePerVisibleTile(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / "vpnui-bench-tiles";
  fs::remove_all(dir);
  const auto visible =
      engine::mercator::visible_tiles(engine::mercator::project({8.68, 50.11}), 3, 980.0, 700.0);
  for (const auto& tile : visible) {
    const fs::path file = dir / std::to_string(tile.key.z) / std::to_string(tile.key.x) / (std::to_string(tile.key.y) + ".png");
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << std::string(20000, 'x');
  }
  engine::ManualClock clock{60};
  engine::Engine engine(clock);
  engine::TileCache cache({"http://127.0.0.1:9/{z}/{x}/{y}.png", dir, std::uintmax_t{64} << 20, 4, "vpnui/bench"}, engine);
  std::size_t asked = 0;
  for (auto _ : state) {
    for (const auto& tile : visible) {
      benchmark::DoNotOptimize(cache.picture(tile.key));
    }
    asked += visible.size();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(asked));
  state.counters["visible_tiles"] = static_cast<double>(visible.size());
  fs::remove_all(dir);
}
BENCHMARK(BM_TileCachePerVisibleTile);

// The built-in tiles of zoom `z` made as the build makes them: one rsvg-convert run renders the whole
// Mercator world at the zoom's size with its style sheet, and vpnui_cut_tiles cuts it into the 4^z tiles.
// The build's total is the sum over the zooms.
void BM_MapBuiltInZoomTiles(benchmark::State& state) {
  if (!have_build_tree(state)) {
    return;
  }
  const auto z = state.range(0);
  const fs::path dir = fs::temp_directory_path() / "vpnui-bench-zoom-tiles";
  const fs::path picture = dir / "zoom.png";
  fs::create_directories(dir);
  const std::string side = std::to_string(256 << z);
  const std::string command = std::string(VPNUI_RSVG_CONVERT) + " -s " + (kBuild / "assets/tiles").string() + "/zoom" +
                              std::to_string(z) + ".css -w " + side + " -h " + side + " -o " + picture.string() + " " +
                              (kSource / "assets/map/world.svg").string() + " && " + VPNUI_CUT_TILES + " " +
                              picture.string() + " " + dir.string() + " " + std::to_string(z);
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("rendering or cutting the zoom failed");
      break;
    }
  }
  state.counters["tiles_of_zoom"] = static_cast<double>(1LL << (2 * z));
  fs::remove_all(dir);
}
BENCHMARK(BM_MapBuiltInZoomTiles)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
