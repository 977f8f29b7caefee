// A widget a finger moves rather than taps: the engine's input dispatch hands it the press that lands on
// it, that press's moves and release, and the wheel turns over it. A scroll view and a map are such
// widgets; how each moves under them is its own.
#pragma once

#include "engine/scene/math.hpp"
#include "engine/ui/widgets.hpp"

namespace engine {

class GestureWidget : public Widget {
 public:
  /// Pointer events in design units (centre origin, y up) at the running frame's time.
  virtual void press(Vec2 at) = 0;
  virtual void move(Vec2 at) = 0;
  /// True when the press was a tap: it stayed within the slop and caught nothing moving.
  virtual bool release(Vec2 at) = 0;
  /// `notches` wheel turns with the pointer at `at`, positive as turning a wheel down.
  virtual void wheel(Vec2 at, float notches) = 0;
  /// The press has become a drag: no control under it gets the tap.
  virtual bool dragging() const = 0;
};

}  // namespace engine
