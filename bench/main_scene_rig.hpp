// The main scene as the frame benchmarks run it: the real layout and the built pictures on the headless
// software frame, the manual clock, a recording host and a memory store with the terms accepted. The
// benchmarks drive its pages from here and time its frames.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>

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
#include "src/app/main_scene.hpp"
#include "src/app/register_components.hpp"

namespace bench {

/// The build and source trees the benchmarks were built from.
inline const std::filesystem::path kBuildTree = VPNUI_BINARY_DIR;
inline const std::filesystem::path kSourceTree = VPNUI_SOURCE_DIR;

/// How the main layout becomes the scene: the program's builder by default.
using MainSceneBuilder = engine::SceneTree::Builder (*)(const engine::Layout& layout, engine::Templates& templates);

inline engine::SceneTree::Builder program_scene_builder(const engine::Layout& layout, engine::Templates& templates) {
  return main_scene_builder(layout, CatalogueEndpoint{}, templates);
}

/// The main scene loaded and not yet run. Throws what reading the layout or opening the display throws.
class MainSceneRig {
 public:
  explicit MainSceneRig(MainSceneBuilder builder = program_scene_builder)
      : host_(clock_), engine_(clock_), pictures_(kBuildTree / "assets"),
        templates_(kSourceTree / "assets/layouts/prefabs", types_) {
    engine::Log::instance().set_echo(false);
    register_components(types_);
    const engine::Layout layout = engine::Layout::read_scene(kSourceTree / "assets/layouts/Main.json", types_);
    engine_.set_host(&host_);
    engine_.set_store(&store_);
    store_.set_bool("Term", true);
    engine_.tree().register_scene("Main", builder(layout, templates_));
    platform::DisplayOptions options;
    options.headless = true;
    display_ = platform::create_display(options, pictures_);
    engine_.tree().load_scene("Main");
  }
  ~MainSceneRig() { engine::Log::instance().take(); }
  MainSceneRig(const MainSceneRig&) = delete;
  MainSceneRig& operator=(const MainSceneRig&) = delete;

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

/// Reports the share of the 1080 x 1920 frame repainted on average over `frames` frames.
inline void report_repainted_share(benchmark::State& state, double area, std::int64_t frames) {
  state.counters["repainted_share"] = frames > 0 ? area / static_cast<double>(frames) / (1080.0 * 1920.0) : 0.0;
}

}  // namespace bench
