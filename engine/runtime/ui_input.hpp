// The engine's input dispatch for pointers: a press picks the button under the finger (shown pressed) and
// the gesture widget (a scroll view, a map) it lies in; moves go to that widget, and once they make a drag
// the button loses the press; a release clicks the button when it lands on the same one and the widget
// took it as a tap. A wheel turn goes to the gesture widget under the pointer. The keyboard takes the same
// path: Tab steps the focus, Enter or Space pressed holds the focused button as a finger would and letting
// it go clicks it; a pointer press drops the focus, whose ring is for keyboard use. The engine runs it in the input step of each frame,
// on layouts the previous frame arranged.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/runtime/input.hpp"
#include "engine/runtime/keyboard_focus.hpp"

namespace engine {

class Button;
class Node;
class SceneTree;
class GestureWidget;

/// A click as the automation interface reports it: the operation the button is bound to and its argument.
struct Click {
  std::string binding;
  std::optional<int> argument;
};

class UiInput {
 public:
  explicit UiInput(const SceneTree& tree) : tree_(tree) {}

  /// Takes one pointer or focus event; Back events are the engine's own and are ignored here. An exception from
  /// the click action passes to the caller, after the click has been recorded.
  void handle(const InputEvent& event);
  /// The last click since the previous call, and forgets it.
  std::optional<Click> take_last_click();
  /// The control the keyboard works on, or nullptr.
  Button* focused() const { return focus_.focused(); }
  /// Drops a focus that can no longer be reached; the engine calls it once layouts are arranged.
  void settle_focus() { focus_.settle(tree_); }

 private:
  void press(Vec2 at);
  void move(Vec2 at);
  void release(Vec2 at);
  void activate_press();
  void activate_release();
  void click(Button& button);
  // The pressed button while its node lives and still carries it.
  Button* pressed_button() const;
  GestureWidget* pressed_gesture() const;
  void unpress();

  const SceneTree& tree_;
  std::weak_ptr<Node> pressed_node_;
  Button* pressed_ = nullptr;
  std::weak_ptr<Node> gesture_node_;
  GestureWidget* gesture_ = nullptr;
  std::optional<Click> last_click_;
  KeyboardFocus focus_;
  // The pressed button is held by Enter or Space rather than by a pointer.
  bool key_hold_ = false;
};

}  // namespace engine
