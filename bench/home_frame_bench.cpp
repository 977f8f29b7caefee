// CPU time per frame of the real home page (the main scene's layout and the built pictures) on the headless
// software frame: a whole frame of the engine (messages, per-frame steps, tweens) and its drawing, while
// connecting (the progress ring fills every frame), while connected (the pulse grows and fades every frame
// and a traffic report each second runs the readouts' text tweens) and idle on the home page once the
// animations have settled (nothing is repainted, so what it times is the engine's frame and the drawer's walk
// of the tree and comparison with the previous draw). Needs a build tree (the rasterised pictures); reports an
// error without one.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/main_scene_rig.hpp"
#include "src/app/main_app.hpp"
#include "src/bridge/android_helper.hpp"
#include "src/pages/main_view.hpp"

namespace {

namespace fs = std::filesystem;

/// The main scene after its start, terms accepted, drawn once in full.
class HomeScene {
 public:
  HomeScene() : rig_(layout_only) {
    MainApp::Current().m_VpnData = VpnData{std::string("de"), std::string("10.0.0.1"), 443};
    MainApp::Current().m_MainView->RefreshView();
    rig_.frame();
  }

  /// One frame of the engine and the drawing of what it changed; returns the repainted area.
  double frame() { return rig_.frame(); }
  void frames(int count) { rig_.frames(count); }
  void report_state(int tp) { MainApp::Current().m_MainView->RefreshState(tp); }
  /// A traffic report as the receiver takes it.
  void report_traffic(int bytes_in, int bytes_out) {
    receiver().SpeedCallback(R"({"diffIn":)" + std::to_string(bytes_in) + R"(,"diffOut":)" + std::to_string(bytes_out) + "}");
  }
  /// Closes the summary page that the connected state opened.
  void close_summary() {
    rig_.engine().queue_input({engine::InputEvent::Kind::back_up, {}});
    rig_.frames(30);
  }

 private:
  // The layout alone, without the wiring the program's builder adds to its controller and pages.
  static engine::SceneTree::Builder layout_only(const engine::Layout& layout, engine::Templates&) {
    return [layout](engine::SceneTree& tree) { layout.build_scene(tree); };
  }
  AndroidHelper& receiver() { return *rig_.engine().tree().find_root("AndroidHelper")->get_component<AndroidHelper>(); }

  bench::MainSceneRig rig_;
};

/// Runs `body` for each frame with the home scene, or reports why there is none.
template <class Setup, class Body>
void run(benchmark::State& state, Setup setup, Body body) {
  if (!fs::exists(bench::kBuildTree / "assets" / "ui")) {
    state.SkipWithError("no build tree with rasterised pictures next to the benchmark");
    return;
  }
  std::unique_ptr<HomeScene> scene;
  try {
    scene = std::make_unique<HomeScene>();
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
  bench::report_repainted_share(state, area, frame);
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
