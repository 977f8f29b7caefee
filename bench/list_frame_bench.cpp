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

#include "engine/core/clock.hpp"
#include "engine/core/log.hpp"
#include "engine/layout/component_types.hpp"
#include "engine/layout/layout.hpp"
#include "engine/layout/templates.hpp"
#include "engine/runtime/engine.hpp"
#include "engine/store/save_store.hpp"
#include "engine/ui/resources.hpp"
#include "platform/host/record_host.hpp"
#include "platform/sdl/sdl_display.hpp"
#include "src/app/main_app.hpp"
#include "src/app/main_scene.hpp"
#include "src/app/register_components.hpp"
#include "src/pages/vpn_node_view.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path kBuild = VPNUI_BINARY_DIR;
const fs::path kSource = VPNUI_SOURCE_DIR;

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
  explicit ListScene(int countries)
      : host_(clock_), engine_(clock_), pictures_(kBuild / "assets"),
        templates_(kSource / "assets/layouts/prefabs", types_) {
    engine::Log::instance().set_echo(false);
    register_components(types_);
    const engine::Layout layout = engine::Layout::read_scene(kSource / "assets/layouts/Main.json", types_);
    engine_.set_host(&host_);
    engine_.set_store(&store_);
    store_.set_bool("Term", true);
    engine_.tree().register_scene("Main", main_scene_builder(layout, CatalogueEndpoint{}, templates_));
    platform::DisplayOptions options;
    options.headless = true;
    display_ = platform::create_display(options, pictures_);
    engine_.tree().load_scene("Main");
    MainApp::Current().m_NodeData = Catalogue(countries);
    frame();
    open();
  }
  ~ListScene() { engine::Log::instance().take(); }
  ListScene(const ListScene&) = delete;
  ListScene& operator=(const ListScene&) = delete;

  /// One frame of the engine and the drawing of what it changed (all of it when `whole`); returns the
  /// repainted area.
  double frame(bool whole = false) {
    engine_.run_frame();
    if (whole) {
      display_->invalidate();
    }
    return display_->draw(engine_.tree()).area;
  }
  void frames(int count) {
    for (int i = 0; i < count; ++i) {
      frame();
    }
  }
  void open() {
    MainApp::Current().ShowVpnNodeView();
    frames(30);
  }
  void leave() {
    MainApp::Current().m_VpnNodeView->ClickBack();
    frames(30);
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
    engine_.queue_input({step == 0 ? Kind::pointer_down : Kind::pointer_move, point});
    if (step == 5) {
      engine_.queue_input({Kind::pointer_up, point});
    }
  }
  engine::Engine& engine() { return engine_; }

 private:
  engine::ManualClock clock_{60};
  engine::ComponentTypes types_;
  platform::RecordHost host_;
  engine::MemorySaveStore store_;
  engine::Engine engine_;
  engine::PictureStore pictures_;
  engine::Templates templates_;
  std::unique_ptr<platform::Display> display_;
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
  state.counters["repainted_share"] = frame > 0 ? area / static_cast<double>(frame) / (1080.0 * 1920.0) : 0.0;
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
