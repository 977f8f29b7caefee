// The speed test page. For now it slides in and out like every sliding page and animates its rate
// readouts on every traffic report; the gauge and the test itself come with its own component work.
#pragma once

#include "src/pages/sliding_page.hpp"

namespace engine {
class Label;
}

class SpeedTestView : public SlidingPage {
 public:
  // Both set by the page layout.
  engine::Label* m_Download = nullptr;
  engine::Label* m_Upload = nullptr;

  /// Animates both readouts to the controller's latest rates, also while the page is hidden.
  void RefreshSpeed();
};
