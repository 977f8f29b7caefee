// Input events as the frame loop takes them: pointer presses, moves and releases and wheel turns in design
// units (origin at the page centre, y up), the release of the Back key, and the keyboard's focus keys: Tab
// and Shift+Tab moving the focus, Enter or Space held down and let go on the focused control.
#pragma once

#include "engine/scene/math.hpp"

namespace engine {

struct InputEvent {
  enum class Kind { pointer_down, pointer_move, pointer_up, wheel, back_up, focus_next, focus_previous, activate_down, activate_up };
  Kind kind = Kind::pointer_down;
  Vec2 at{};
  /// Wheel turns in notches, positive to show later content (as turning a wheel down does); fractions
  /// come from touchpads.
  float notches = 0.0F;
};

}  // namespace engine
