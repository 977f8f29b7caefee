/*
 * Measures the frame rate by counting update() calls between two readings of the engine clock.
 * start() makes the interval usable, update() counts and, once the interval has passed, stores the
 * quotient and writes it to the label. BeginInterval resets start time and count together, after
 * each measurement and after a gap in the frame numbers.
 */
#include "src/ui/show_fps.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "engine/core/log.hpp"
#include "engine/layout/component_types.hpp"
#include "engine/runtime/engine.hpp"
#include "engine/scene/node.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/ui/widgets.hpp"
#include "src/app/register_components.hpp"

namespace {

constexpr float kDefaultInterval = 0.5F;

}  // namespace

engine::ComponentType describe_show_fps() {
  return engine::Describe<ShowFPS>("ShowFPS")
      .value("Update_Interval", &ShowFPS::Update_Interval)
      .ref("m_Label", &ShowFPS::m_Label)
      .readout<float>("m_fps", [](const ShowFPS& overlay) { return overlay.Fps(); })
      .done();
}

std::string fps_text(float fps) {
  // The longest finite float takes 43 characters here: sign, 39 digits, point and two decimals.
  std::array<char, 64> digits{};
  const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), fps, std::chars_format::fixed, 2);
  return "FPS:" + std::string(digits.data(), ec == std::errc{} ? end : digits.data());
}

void activate_frame_rate_overlays(engine::SceneTree& tree) {
  for (engine::Node* root : tree.roots()) {
    root->walk([](engine::Node& node) {
      if (node.get_component<ShowFPS>() != nullptr) {
        node.set_active(true);
      }
    });
  }
}

void ShowFPS::start() {
  // The negated comparison also catches NaN, and isfinite catches infinity, with which no interval
  // would ever end.
  if (!(Update_Interval > 0.0F) || !std::isfinite(Update_Interval)) {
    engine::log_line("ShowFPS: Update_Interval " + std::to_string(Update_Interval) + " is not above 0, " +
                     "0.5 s is used");
    Update_Interval = kDefaultInterval;
  }
  m_Label->set_text(fps_text(m_fps));
}

void ShowFPS::BeginInterval(double now) {
  m_lastInterval = now;
  m_frames = 0;
}

void ShowFPS::update() {
  engine::Engine& engine = engine::Engine::current();
  const double now = engine.clock().now();
  // If the last step was frame 120 and this is frame 300, 300 differs from 121 and the count
  // starts over.
  if (last_frame_ < 0 || engine.frames() != last_frame_ + 1) {
    BeginInterval(now);
  }
  last_frame_ = engine.frames();
  ++m_frames;
  if (now > m_lastInterval + Update_Interval) {
    // 31 frames in 0.52 s give 59.62. The elapsed time exceeds a positive interval, so the divisor
    // is never 0.
    m_fps = static_cast<float>(m_frames / (now - m_lastInterval));
    BeginInterval(now);
    m_Label->set_text(fps_text(m_fps));
  }
}
