// Cost of one frame of the tween engine with many running tweens.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/clock.hpp"
#include "engine/scene/node.hpp"
#include "engine/tween/tween.hpp"
#include "engine/ui/widgets.hpp"

namespace {

// Each of the 2,500 nodes gets four sequences, which makes the 10,000 tweens of the name.
void BM_TweenFrame10k(benchmark::State& state) {
  engine::ManualClock clock(60);
  engine::TweenRunner runner;
  runner.set_frame_time(clock.start_frame());
  std::vector<std::shared_ptr<engine::Node>> nodes;
  for (int i = 0; i < 2500; ++i) {
    auto node = engine::Node::create("n" + std::to_string(i));
    auto& image = node->add_component<engine::Image>();
    auto& label = node->add_component<engine::Label>();
    // Grows to 1.5 over 1.5 s, then returns to 1.0 in a step of no length, so each loop starts
    // from the same scale.
    runner.sequence(*node)
        .append(engine::tween::scale_to(*node, engine::Vec3::all(1.5F), 1.5))
        .append(engine::tween::scale_to(*node, engine::Vec3::all(1.0F), 0.0))
        .set_ease(engine::Ease::linear)
        .set_loops(-1);
    // A length of 1e6 s is 60 million frames at 60 fps, so these three do not finish while frames
    // are being measured and the load stays level.
    runner.sequence(*node).append(engine::tween::move_by(*node, {1080, 0, 0}, 1e6));
    runner.sequence(*node).append(engine::tween::fade(image, 1.0F, 1e6));
    runner.sequence(*node).append(engine::tween::text_to(label, "12345.67kb/s", 1e6));
    // Holds the nodes alive for the whole measurement.
    nodes.push_back(std::move(node));
  }
  for (auto _ : state) {
    const double t = clock.start_frame();
    runner.set_frame_time(t);
    runner.advance(t);
  }
  state.counters["tweens"] = static_cast<double>(runner.running());
}
BENCHMARK(BM_TweenFrame10k)->Unit(benchmark::kMicrosecond);

}  // namespace
