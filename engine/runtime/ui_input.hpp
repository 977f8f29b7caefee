// The engine's input dispatch for pointers: a press picks the button under the finger, a release clicks it
// when it lands on the same button. The engine runs it in the input step of each frame, on layouts the
// previous frame arranged.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/runtime/input.hpp"

namespace engine {

class Button;
class Node;
class SceneTree;

/// A click as the automation interface reports it: the operation the button is bound to and its argument.
struct Click {
  std::string binding;
  std::optional<int> argument;
};

class UiInput {
 public:
  explicit UiInput(const SceneTree& tree) : tree_(tree) {}

  /// Takes one pointer event; Back events are the engine's own and are ignored here. An exception from
  /// the click action passes to the caller, after the click has been recorded.
  void handle(const InputEvent& event);
  /// The last click since the previous call, and forgets it.
  std::optional<Click> take_last_click();

 private:
  const SceneTree& tree_;
  std::weak_ptr<Node> pressed_node_;
  const Button* pressed_ = nullptr;
  std::optional<Click> last_click_;
};

}  // namespace engine
