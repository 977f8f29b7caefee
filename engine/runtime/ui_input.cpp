#include "engine/runtime/ui_input.hpp"

#include <utility>

#include "engine/scene/node.hpp"
#include "engine/ui/hit_test.hpp"
#include "engine/ui/widgets.hpp"

namespace engine {

void UiInput::handle(const InputEvent& event) {
  if (event.kind == InputEvent::Kind::back_up) {
    return;
  }
  Button* under = hit_test(tree_, event.at);
  if (event.kind == InputEvent::Kind::pointer_down) {
    pressed_ = under;
    pressed_node_ = under == nullptr ? std::weak_ptr<Node>{} : under->node().weak_from_this();
    return;
  }
  // The pressed button's node may have been destroyed between the press and the release: it only counts
  // while the node is alive and still carries that button.
  const std::shared_ptr<Node> pressed_node = pressed_node_.lock();
  const bool same =
      under != nullptr && pressed_node != nullptr && under == pressed_ && &under->node() == pressed_node.get();
  pressed_ = nullptr;
  pressed_node_.reset();
  if (!same) {
    return;
  }
  last_click_ = Click{under->binding(), under->argument()};
  under->click();
}

std::optional<Click> UiInput::take_last_click() { return std::exchange(last_click_, std::nullopt); }

}  // namespace engine
