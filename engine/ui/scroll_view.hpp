// A vertical list seen through a window: the scroll view's node rectangle is the viewport, its first child
// is the content (usually a vertical layout of rows), placed with its top at the viewport's top and moved up
// by the scroll offset. Whatever lies under the view is drawn and tapped only inside the viewport. The
// pointer drags and flings the content, the wheel steps it (ScrollPhysics decides how it moves); an
// optional child named "Indicator" (an image) becomes the scroll thumb at the right edge, shown while the
// content moves and faded out after.
#pragma once

#include "engine/scene/math.hpp"
#include "engine/ui/gesture_widget.hpp"
#include "engine/ui/scroll_physics.hpp"

namespace engine {

class ScrollView final : public GestureWidget {
 public:
  /// The content's offset in design units: 0 at the top, growing as later content comes into view.
  float offset() const { return physics_.offset(); }
  const ScrollPhysics& physics() const { return physics_; }
  /// Back to the top, at rest.
  void scroll_to_top();

  void press(Vec2 at) override;
  void move(Vec2 at) override;
  bool release(Vec2 at) override;
  /// Steps the content; where the pointer is does not matter.
  void wheel(Vec2 at, float notches) override;
  bool dragging() const override { return physics_.dragging(); }

  /// Places the content and the indicator for the current offset; the arrangement of layouts calls it
  /// before the content's own layout stacks the rows.
  void arrange();

  /// Lets the frame's duration pass for the fling, the spring-back and the indicator.
  void update() override;
  bool wants_frames() const override { return physics_.animating(); }

 private:
  ScrollPhysics physics_;
};

}  // namespace engine
