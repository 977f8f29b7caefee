// CPU time per frame of the real server list page on the headless software frame while a finger flings it
// up and down, with the 36 countries of the demo catalogue and with 250, against the same frames repainted
// whole; and the time from opening the page to its first frame with the rows built and drawn. Needs a build
// tree (the rasterised pictures and flags); reports an error without one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/main_scene_rig.hpp"
#include "src/app/main_app.hpp"
#include "src/pages/vpn_node_view.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path& kBuild = bench::kBuildTree;
const fs::path& kSource = bench::kSourceTree;

// The demo catalogue, or one entry for each of the first `countries` codes that have a flag picture.
std::string Catalogue(int countries) {
  if (countries == 36) {
    std::ifstream in(kSource / "assets/demo/catalogue.json");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<std::string> codes;
  for (const auto& entry : fs::directory_iterator(kBuild / "assets/flags")) {
    codes.push_back(entry.path().stem().string());
  }
  std::sort(codes.begin(), codes.end());
  codes.resize(std::min(codes.size(), static_cast<std::size_t>(countries)));
  std::string nodes;
  for (std::size_t k = 0; k < codes.size(); ++k) {
    nodes += std::string(k == 0 ? "" : ",") + R"({"c":")" + codes[k] + R"(","i":"192.0.2.1","p":443})";
  }
  return R"({"nodes":[)" + nodes + R"(],"recommend":{"c":"de","i":"192.0.2.1","p":443}})";
}

/// The main scene after its start, terms accepted, a catalogue held and the server list open.
class ListScene {
 public:
  explicit ListScene(int countries) {
    MainApp::Current().m_NodeData = Catalogue(countries);
    rig_.frame();
    open();
  }

  double frame(bool whole = false) { return rig_.frame(whole); }
  void open() {
    MainApp::Current().ShowVpnNodeView();
    rig_.frames(30);
  }
  void leave() {
    MainApp::Current().m_VpnNodeView->ClickBack();
    rig_.frames(30);
  }
  /// Frame `n` of a cycle of two flings, one up and one down, 90 frames each: a press, five moves of 150
  /// units and the release, then the fling coasting.
  void gesture_input(std::int64_t n) {
    const std::int64_t at = n % 180;
    const float sign = at < 90 ? 1.0F : -1.0F;
    const std::int64_t step = at % 90;
    if (step > 5) {
      return;
    }
    const engine::Vec2 point{0.0F, sign * (-400.0F + 150.0F * static_cast<float>(step))};
    using Kind = engine::InputEvent::Kind;
    rig_.engine().queue_input({step == 0 ? Kind::pointer_down : Kind::pointer_move, point});
    if (step == 5) {
      rig_.engine().queue_input({Kind::pointer_up, point});
    }
  }

 private:
  bench::MainSceneRig rig_;
};

std::unique_ptr<ListScene> make_scene(benchmark::State& state, int countries) {
  if (!fs::exists(kBuild / "assets" / "flags")) {
    state.SkipWithError("no build tree with rasterised pictures next to the benchmark");
    return nullptr;
  }
  try {
    return std::make_unique<ListScene>(countries);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return nullptr;
  }
}

void fling(benchmark::State& state, bool whole) {
  const std::unique_ptr<ListScene> scene = make_scene(state, static_cast<int>(state.range(0)));
  if (!scene) {
    return;
  }
  double area = 0.0;
  std::int64_t frame = 0;
  for (auto _ : state) {
    scene->gesture_input(frame++);
    area += scene->frame(whole);
  }
  bench::report_repainted_share(state, area, frame);
}

void BM_ListFling(benchmark::State& state) { fling(state, false); }
BENCHMARK(BM_ListFling)->Arg(36)->Arg(250)->Unit(benchmark::kMillisecond);

void BM_ListFlingFullRepaint(benchmark::State& state) { fling(state, true); }
BENCHMARK(BM_ListFlingFullRepaint)->Arg(36)->Arg(250)->Unit(benchmark::kMillisecond);

// Opening the page with a catalogue held builds every row from the template in the opening frame.
void BM_ListOpenToFirstFrameWithRows(benchmark::State& state) {
  const std::unique_ptr<ListScene> scene = make_scene(state, static_cast<int>(state.range(0)));
  if (!scene) {
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    scene->leave();
    state.ResumeTiming();
    MainApp::Current().ShowVpnNodeView();
    scene->frame();
  }
}
BENCHMARK(BM_ListOpenToFirstFrameWithRows)->Arg(36)->Arg(250)->Unit(benchmark::kMillisecond);

}  // namespace
