// A diagnostic frame-rate readout: counts whole frames over an interval of the program's clock and, at the
// first frame that ends past the interval, shows the count divided by the exact elapsed time as "FPS:"
// and two decimals (red, size 40) on the label of its node, which the layout puts in the top left corner
// above everything. It sits inactive in the main scene's layout until the program activates it. While it
// is active it wants every frame run, so that what it shows is the loop's rate, not the idle rate.
//
// An interval that is not above 0 is taken as 0.5 s, with one log line. A reactivated readout starts a
// new interval, so the time it was inactive is never reported as a low rate.
#pragma once

#include <cstdint>
#include <string>

#include "engine/scene/component.hpp"

namespace engine {
class Label;
class SceneTree;
}  // namespace engine

class ShowFPS final : public engine::Component {
 public:
  /// The measuring interval in seconds; set in the layout.
  float Update_Interval = 0.5F;
  /// The label the readout is drawn on; set in the layout.
  engine::Label* m_Label = nullptr;

  void start() override;
  void update() override;
  bool wants_frames() const override { return true; }

  /// The last measured rate in frames per second; 0 until the first measurement.
  float Fps() const { return m_fps; }

 private:
  void BeginInterval(double now);

  double m_lastInterval = 0.0;
  std::int32_t m_frames = 0;
  float m_fps = 0.0F;
  /// Number of the frame of the last step, to tell a reactivation from the next frame.
  std::int64_t last_frame_ = -1;
};

/// "FPS:" followed directly by `fps` with two decimals and a decimal point ("FPS:7.50").
std::string fps_text(float fps);

/// Activates the node of every frame-rate readout in `tree` (what --show-fps does).
void activate_frame_rate_overlays(engine::SceneTree& tree);
