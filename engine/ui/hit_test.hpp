// Taps as a finger makes them: the topmost tap target under a point decides which button, if any, gets
// the tap; `UiInput` turns pointer presses and releases into button clicks.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/runtime/input.hpp"
#include "engine/scene/math.hpp"

namespace engine {

class Button;
class Node;
class SceneTree;

/// The button a tap at `design_point` goes to, or nullptr. Nodes are tried in reverse draw order (the
/// last root's last descendant first; a parent after its children), only those active in the hierarchy.
/// The first node whose rectangle holds the point and that is a tap target (it has a Button, or an
/// Image that blocks taps) decides: the tap goes to the Button on it or on its nearest ancestor, else to
/// nothing (a page background stops taps from reaching the page below).
Button* hit_test(const SceneTree& tree, Vec2 design_point);

/// A click as the automation interface reports it: the operation the button is bound to and its argument.
struct Click {
  std::string binding;
  std::optional<int> argument;
};

/// The pointer handler of the frame loop: a press picks the button under the finger, a release clicks it
/// when it lands on the same button. Layouts are arranged before each hit test.
class UiInput {
 public:
  explicit UiInput(SceneTree& tree) : tree_(tree) {}

  /// Takes one pointer event (Engine::set_pointer_handler); Back events are ignored here. An exception
  /// from the click action passes to the caller, after the click has been recorded.
  void handle(const InputEvent& event);
  /// The last click since the previous call, and forgets it.
  std::optional<Click> take_last_click();

 private:
  SceneTree& tree_;
  std::weak_ptr<Node> pressed_node_;
  const Button* pressed_ = nullptr;
  std::optional<Click> last_click_;
};

}  // namespace engine
