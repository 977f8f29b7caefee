// The speed test page. For now opening puts its panel on top of the page stack and it animates its rate
// readouts on every traffic report; the gauge and the test itself come with its own component work.
#pragma once

#include "engine/scene/component.hpp"

namespace engine {
class Label;
}

class SpeedTestView : public engine::Component {
 public:
  engine::Label* m_Download = nullptr;
  engine::Label* m_Upload = nullptr;

  /// Opens the page: activates its panel and makes it the last of its siblings, the topmost page.
  void ShowView();
  /// Animates both readouts to the controller's latest rates, also while the page is hidden. Throws
  /// std::logic_error when a readout is not set.
  void RefreshSpeed();
};
