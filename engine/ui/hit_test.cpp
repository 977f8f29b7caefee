#include "engine/ui/hit_test.hpp"

#include <utility>

#include "engine/scene/node.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/ui/arrange.hpp"
#include "engine/ui/transform.hpp"
#include "engine/ui/widgets.hpp"

namespace engine {
namespace {

bool is_tap_target(const Node& node) {
  if (node.get_component<Button>() != nullptr) {
    return true;
  }
  const Image* image = node.get_component<Image>();
  return image != nullptr && image->blocks_taps();
}

Button* button_for(Node& target) {
  for (Node* n = &target; n != nullptr; n = n->parent()) {
    if (Button* b = n->get_component<Button>()) {
      return b;
    }
  }
  return nullptr;
}

// Reverse draw order: later children first, each child's subtree before the node itself. Returns the
// node that decides the tap, or nullptr when nothing under the point is a tap target.
Node* topmost_target(Node& node, const WorldTransform& parent, Vec2 point) {
  if (!node.active_self() || node.destroy_requested()) {
    return nullptr;
  }
  const WorldTransform world = compose(parent, node);
  const auto& children = node.children();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (Node* found = topmost_target(**it, world, point)) {
      return found;
    }
  }
  if (is_tap_target(node) && world_rect(node, world).contains(point)) {
    return &node;
  }
  return nullptr;
}

}  // namespace

Button* hit_test(const SceneTree& tree, Vec2 design_point) {
  const auto roots = tree.roots();
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
    if (Node* target = topmost_target(**it, WorldTransform{}, design_point)) {
      return button_for(*target);
    }
  }
  return nullptr;
}

void UiInput::handle(const InputEvent& event) {
  if (event.kind == InputEvent::Kind::back_up) {
    return;
  }
  arrange_layouts(tree_);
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
