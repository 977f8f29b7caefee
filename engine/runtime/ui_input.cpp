#include "engine/runtime/ui_input.hpp"

#include <utility>

#include "engine/scene/node.hpp"
#include "engine/ui/hit_test.hpp"
#include "engine/ui/scroll_view.hpp"
#include "engine/ui/widgets.hpp"

namespace engine {

void UiInput::handle(const InputEvent& event) {
  if (event.kind == InputEvent::Kind::back_up) {
    return;
  }
  switch (event.kind) {
    case InputEvent::Kind::pointer_down:
      press(event.at);
      return;
    case InputEvent::Kind::pointer_move:
      move(event.at);
      return;
    case InputEvent::Kind::pointer_up:
      release(event.at);
      return;
    case InputEvent::Kind::wheel:
      if (ScrollView* scroll = hit_at(tree_, event.at).scroll) {
        scroll->wheel(event.notches);
      }
      return;
    case InputEvent::Kind::back_up:
      return;
  }
}

Button* UiInput::pressed_button() const {
  const std::shared_ptr<Node> node = pressed_node_.lock();
  return node != nullptr && node->get_component<Button>() == pressed_ ? pressed_ : nullptr;
}

ScrollView* UiInput::pressed_scroll() const {
  const std::shared_ptr<Node> node = scroll_node_.lock();
  return node != nullptr && node->get_component<ScrollView>() == scroll_ ? scroll_ : nullptr;
}

void UiInput::unpress() {
  if (Button* button = pressed_button()) {
    button->set_pressed(false);
  }
  pressed_ = nullptr;
  pressed_node_.reset();
}

void UiInput::press(Vec2 at) {
  unpress();
  const Hit hit = hit_at(tree_, at);
  pressed_ = hit.button;
  pressed_node_ = hit.button == nullptr ? std::weak_ptr<Node>{} : hit.button->node().weak_from_this();
  scroll_ = hit.scroll;
  scroll_node_ = hit.scroll == nullptr ? std::weak_ptr<Node>{} : hit.scroll->node().weak_from_this();
  if (scroll_ != nullptr) {
    scroll_->press(at);
  }
  if (pressed_ != nullptr) {
    pressed_->set_pressed(true);
  }
}

void UiInput::move(Vec2 at) {
  ScrollView* scroll = pressed_scroll();
  if (scroll == nullptr) {
    return;
  }
  scroll->move(at);
  if (scroll->dragging()) {
    unpress();
  }
}

void UiInput::release(Vec2 at) {
  bool tap = true;
  if (ScrollView* scroll = pressed_scroll()) {
    tap = scroll->release(at);
  }
  scroll_ = nullptr;
  scroll_node_.reset();
  // The pressed button's node may have been destroyed between the press and the release: it only counts
  // while the node is alive and still carries that button.
  Button* pressed = pressed_button();
  unpress();
  Button* under = hit_test(tree_, at);
  if (!tap || under == nullptr || under != pressed) {
    return;
  }
  last_click_ = Click{under->binding(), under->argument()};
  under->click();
}

std::optional<Click> UiInput::take_last_click() { return std::exchange(last_click_, std::nullopt); }

}  // namespace engine
