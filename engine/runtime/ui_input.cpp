/*
 * Turns input events into button presses, gestures, focus steps and clicks. A pointer press and a
 * held key share one pressed button; key_hold_ tells which of the two put it there. Buttons and
 * gesture widgets are remembered between events by a weak link to their node, so one whose node
 * died in between is treated as absent. Pointer releases and key releases meet in click, which
 * records the click before running its action.
 */
#include "engine/runtime/ui_input.hpp"

#include <utility>

#include "engine/scene/node.hpp"
#include "engine/ui/hit_test.hpp"
#include "engine/ui/gesture_widget.hpp"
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
      if (GestureWidget* gesture = hit_at(tree_, event.at).gesture) {
        gesture->wheel(event.at, event.notches);
      }
      return;
    case InputEvent::Kind::focus_next:
    case InputEvent::Kind::focus_previous:
      focus_.step(tree_, event.kind == InputEvent::Kind::focus_next);
      return;
    case InputEvent::Kind::activate_down:
      activate_press();
      return;
    case InputEvent::Kind::activate_up:
      activate_release();
      return;
    case InputEvent::Kind::back_up:
      return;
  }
}

Button* UiInput::pressed_button() const {
  const std::shared_ptr<Node> node = pressed_node_.lock();
  return node != nullptr && node->get_component<Button>() == pressed_ ? pressed_ : nullptr;
}

GestureWidget* UiInput::pressed_gesture() const {
  const std::shared_ptr<Node> node = gesture_node_.lock();
  return node != nullptr && node->get_component<GestureWidget>() == gesture_ ? gesture_ : nullptr;
}

void UiInput::unpress() {
  if (Button* button = pressed_button()) {
    button->set_pressed(false);
  }
  pressed_ = nullptr;
  pressed_node_.reset();
}

void UiInput::press(Vec2 at) {
  // A press that arrives while another button is still held, by key or pointer, lets that one go
  // first, or it would keep showing as pressed.
  unpress();
  key_hold_ = false;
  focus_.drop();
  const Hit hit = hit_at(tree_, at);
  pressed_ = hit.button;
  pressed_node_ = hit.button == nullptr ? std::weak_ptr<Node>{} : hit.button->node().weak_from_this();
  gesture_ = hit.gesture;
  gesture_node_ = hit.gesture == nullptr ? std::weak_ptr<Node>{} : hit.gesture->node().weak_from_this();
  if (gesture_ != nullptr) {
    gesture_->press(at);
  }
  if (pressed_ != nullptr) {
    pressed_->set_pressed(true);
  }
}

void UiInput::move(Vec2 at) {
  GestureWidget* gesture = pressed_gesture();
  if (gesture == nullptr) {
    return;
  }
  gesture->move(at);
  // The gesture link stays after a drag, so further moves still reach the widget, while the
  // cleared press keeps the release from clicking.
  if (gesture->dragging()) {
    unpress();
  }
}

void UiInput::release(Vec2 at) {
  bool tap = true;
  if (GestureWidget* gesture = pressed_gesture()) {
    tap = gesture->release(at);
  }
  gesture_ = nullptr;
  gesture_node_.reset();
  // The pressed button's node may have been destroyed between the press and the release: it only counts
  // while the node is alive and still carries that button.
  Button* pressed = pressed_button();
  // The held button is read before this call clears it, so the comparison below still knows which
  // one it was.
  unpress();
  Button* under = hit_test(tree_, at);
  if (!tap || under == nullptr || under != pressed) {
    return;
  }
  click(*under);
}

void UiInput::activate_press() {
  unpress();
  key_hold_ = false;
  if (Button* button = focus_.focused()) {
    key_hold_ = true;
    pressed_ = button;
    pressed_node_ = button->node().weak_from_this();
    button->set_pressed(true);
  }
}

// A pointer press may have taken the hold over since the key went down (then the key lets go of nothing),
// and the focus may have moved on (then the held control is let go without a click).
void UiInput::activate_release() {
  // The flag is cleared by the key release itself, so a second release without a new press in
  // between does nothing.
  if (!std::exchange(key_hold_, false)) {
    return;
  }
  Button* pressed = pressed_button();
  unpress();
  if (pressed != nullptr && pressed == focus_.focused()) {
    click(*pressed);
  }
}

void UiInput::click(Button& button) {
  // Recorded first and as a copy, so it survives an action that throws or destroys the button.
  last_click_ = Click{button.binding(), button.argument()};
  button.click();
}

std::optional<Click> UiInput::take_last_click() { return std::exchange(last_click_, std::nullopt); }

}  // namespace engine
