// How long the tunnel has been up, as hh:mm:ss on a label: counts from the frame in which the host
// reported the connected state, refreshed once a second on the engine clock (exact under the manual
// clock), and hidden whenever the app is not connected. The home page and the summary page each carry one.
#pragma once

#include <string>

#include "engine/scene/component.hpp"

/// `seconds` as hh:mm:ss, whole seconds only ("00:01:05"); past 99 hours the hours take more digits.
std::string elapsed_text(double seconds);

/// Sits on a label's node, which the layout leaves hidden.
class ConnectionTimer : public engine::Component {
 public:
  /// Shows the timer counting from engine time `since`.
  void Begin(double since);
  /// Hides the timer and stops its count.
  void End();

 private:
  void Refresh();

  double since_ = 0.0;
};
