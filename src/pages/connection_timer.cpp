#include "src/pages/connection_timer.hpp"

#include <cmath>
#include <cstdio>

#include "engine/layout/component_types.hpp"
#include "engine/runtime/engine.hpp"
#include "engine/scene/node.hpp"
#include "engine/tween/tween.hpp"
#include "engine/ui/widgets.hpp"
#include "src/app/register_components.hpp"

namespace {

// Frame times are sums of frame durations; a whole second counts as reached within this margin.
constexpr double kTimeMargin = 1e-6;

}  // namespace

engine::ComponentType describe_connection_timer() {
  return engine::Describe<ConnectionTimer>("ConnectionTimer").done();
}

std::string elapsed_text(double seconds) {
  const long long whole = seconds > 0.0 ? static_cast<long long>(std::floor(seconds + kTimeMargin)) : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

void ConnectionTimer::Begin(double since) {
  since_ = since;
  engine::TweenRunner& tweens = engine::Engine::current().tweens();
  tweens.kill(node());
  node().set_active(true);
  Refresh();
  tweens.sequence(node()).append_interval(1.0).append_callback([this] { Refresh(); }).set_loops(-1);
}

void ConnectionTimer::End() {
  engine::Engine::current().tweens().kill(node());
  node().set_active(false);
}

void ConnectionTimer::Refresh() {
  // Looked up each time: a page's components start only when it first opens, which may be after Begin.
  if (auto* text = node().get_component<engine::Label>()) {
    text->set_text(elapsed_text(engine::Engine::current().time() - since_));
  }
}
