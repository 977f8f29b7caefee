#include "engine/ui/hit_test.hpp"

#include "engine/scene/node.hpp"
#include "engine/scene/scene_tree.hpp"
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

}  // namespace engine
