// Which control the keyboard works on: Tab and Shift+Tab step through the controls a tap could reach now
// (those of the topmost page, in draw order, skipping any covered, hidden or scrolled out of view), wrapping
// at either end. The focused button shows a ring; a focus that can no longer be reached (its page was
// covered or closed, its node destroyed) is dropped, so the next Tab starts again from the first control.
#pragma once

#include <memory>
#include <vector>

namespace engine {

class Button;
class Node;
class SceneTree;

/// The buttons a tap at the centre of their visible part reaches, in draw order.
std::vector<Button*> reachable_buttons(const SceneTree& tree);

class KeyboardFocus {
 public:
  /// Moves to the next reachable control (the previous one when `forward` is false); from no focus the
  /// first (or last) one. Nothing reachable leaves no focus.
  void step(const SceneTree& tree, bool forward);
  /// The focused button while its node lives and still carries it.
  Button* focused() const;
  /// Drops the focus when its control is no longer reachable.
  void settle(const SceneTree& tree);
  void drop();

 private:
  void focus(Button* button);

  std::weak_ptr<Node> node_;
  Button* button_ = nullptr;
};

}  // namespace engine
