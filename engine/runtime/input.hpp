// Input events as the frame loop takes them: pointer presses and releases in design units (origin at
// the page centre, y up) and the release of the Back key.
#pragma once

#include "engine/scene/math.hpp"

namespace engine {

struct InputEvent {
  enum class Kind { pointer_down, pointer_up, back_up };
  Kind kind = Kind::pointer_down;
  Vec2 at{};
};

}  // namespace engine
