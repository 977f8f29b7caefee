// CPU time per frame of the real home page (the main scene's layout and the built pictures) on the headless
// software frame: a whole frame of the engine (messages, per-frame steps, tweens) and its drawing, while
// connecting (the progress ring fills every frame), while connected (the pulse grows and fades every frame
// and a traffic report each second runs the readouts' text tweens) and idle on the home page once the
// animations have settled. Needs a build tree (the rasterised pictures); reports an error without one.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/core/clock.hpp"
#include "engine/core/log.hpp"
#include "engine/layout/component_types.hpp"
#include "engine/layout/layout.hpp"
#include "engine/runtime/engine.hpp"
#include "engine/store/save_store.hpp"
#include "engine/ui/resources.hpp"
#include "platform/host/record_host.hpp"
#include "platform/sdl/sdl_display.hpp"
#include "src/app/main_app.hpp"
#include "src/app/register_components.hpp"
#include "src/bridge/android_helper.hpp"
#include "src/pages/main_view.hpp"

namespace {

namespace fs = std::filesystem;

/// The source and build trees the benchmark was built from.
struct Trees {
  fs::path build;
  fs::path source;
};

const Trees kTrees{VPNUI_BINARY_DIR, VPNUI_SOURCE_DIR};

/// The main scene after its start, terms accepted, drawn once in full.
class HomeScene {
 public:
  explicit HomeScene(const Trees& trees)
      : host_(clock_), engine_(clock_), pictures_(trees.build / "assets") {
    engine::Log::instance().set_echo(false);
    register_components(types_);
    const engine::Layout layout = engine::Layout::read_scene(trees.source / "assets/layouts/Main.json", types_);
    engine_.set_host(&host_);
    engine_.set_store(&store_);
    store_.set_bool("Term", true);
    engine_.tree().register_scene("Main", [layout](engine::SceneTree& tree) { layout.build_scene(tree); });
    platform::DisplayOptions options;
    options.headless = true;
    display_ = platform::create_display(options, pictures_);
    engine_.tree().load_scene("Main");
    MainApp::Current().m_VpnData = VpnData{std::string("de"), std::string("10.0.0.1"), 443};
    MainApp::Current().m_MainView->RefreshView();
    frame();
  }
  ~HomeScene() { engine::Log::instance().take(); }
  HomeScene(const HomeScene&) = delete;
  HomeScene& operator=(const HomeScene&) = delete;

  /// One frame of the engine and the drawing of what it changed; returns the repainted area.
  double frame() {
    engine_.run_frame();
    return display_->draw(engine_.tree()).area;
  }
  void frames(int count) {
    for (int i = 0; i < count; ++i) {
      frame();
    }
  }
  void report_state(int tp) { MainApp::Current().m_MainView->RefreshState(tp); }
  /// A traffic report as the receiver takes it.
  void report_traffic(int bytes_in, int bytes_out) {
    receiver().SpeedCallback(R"({"diffIn":)" + std::to_string(bytes_in) + R"(,"diffOut":)" + std::to_string(bytes_out) + "}");
  }
  /// Closes the summary page that the connected state opened.
  void close_summary() {
    engine_.queue_input({engine::InputEvent::Kind::back_up, {}});
    frames(30);
  }

 private:
  AndroidHelper& receiver() { return *engine_.tree().find_root("AndroidHelper")->get_component<AndroidHelper>(); }

  engine::ManualClock clock_{60};
  engine::ComponentTypes types_;
  platform::RecordHost host_;
  engine::MemorySaveStore store_;
  engine::Engine engine_;
  engine::PictureStore pictures_;
  std::unique_ptr<platform::Display> display_;
};

/// Runs `body` for each frame with the home scene, or reports why there is none.
template <class Setup, class Body>
void run(benchmark::State& state, Setup setup, Body body) {
  if (!fs::exists(kTrees.build / "assets" / "ui")) {
    state.SkipWithError("no build tree with rasterised pictures next to the benchmark");
    return;
  }
  std::unique_ptr<HomeScene> scene;
  try {
    scene = std::make_unique<HomeScene>(kTrees);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  setup(*scene);
  double area = 0.0;
  std::int64_t frame = 0;
  for (auto _ : state) {
    area += body(*scene, frame++);
  }
  state.counters["repainted_share"] = frame > 0 ? area / static_cast<double>(frame) / (1080.0 * 1920.0) : 0.0;
}

void BM_HomeConnecting(benchmark::State& state) {
  run(
      state, [](HomeScene& home) { home.report_state(1); }, [](HomeScene& home, std::int64_t) { return home.frame(); });
}
BENCHMARK(BM_HomeConnecting)->Unit(benchmark::kMillisecond);

void BM_HomeConnected(benchmark::State& state) {
  run(
      state,
      [](HomeScene& home) {
        home.report_state(2);
        home.close_summary();
      },
      [](HomeScene& home, std::int64_t frame) {
        if (frame % 60 == 0) {
          home.report_traffic(1048576 + static_cast<int>(frame % 7919) * 97, 204800 + static_cast<int>(frame % 613) * 31);
        }
        return home.frame();
      });
}
BENCHMARK(BM_HomeConnected)->Unit(benchmark::kMillisecond);

void BM_HomeIdle(benchmark::State& state) {
  run(
      state, [](HomeScene& home) { home.frames(120); }, [](HomeScene& home, std::int64_t) { return home.frame(); });
}
BENCHMARK(BM_HomeIdle)->Unit(benchmark::kMicrosecond);

}  // namespace
