#include "engine/ui/hit_test.hpp"

#include <limits>

#include "engine/scene/node.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/ui/clip.hpp"
#include "engine/ui/gesture_widget.hpp"
#include "engine/ui/transform.hpp"
#include "engine/ui/widgets.hpp"

namespace engine {
namespace {

bool is_tap_target(const Node& node) {
  if (node.get_component<Button>() != nullptr || node.get_component<GestureWidget>() != nullptr) {
    return true;
  }
  const Image* image = node.get_component<Image>();
  return image != nullptr && image->blocks_taps();
}

// Reverse draw order: later children first, each child's subtree before the node itself. Returns the
// node that decides the tap, or nullptr when nothing under the point is a tap target. Below a scroll view
// only what lies inside its viewport can be hit, and nothing of a subtree whose clip misses the point.
Node* topmost_target(Node& node, const WorldTransform& parent, const WorldRect& clip, Vec2 point) {
  if (!node.active_self() || node.destroy_requested() || !clip.contains(point)) {
    return nullptr;
  }
  const WorldTransform world = compose(parent, node);
  const WorldRect rect = world_rect(node, world);
  const WorldRect inner = clip_below(node, rect, clip);
  const auto& children = node.children();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (Node* found = topmost_target(**it, world, inner, point)) {
      return found;
    }
  }
  if (is_tap_target(node) && rect.contains(point)) {
    return &node;
  }
  return nullptr;
}

template <class T>
T* nearest(Node* from) {
  for (Node* n = from; n != nullptr; n = n->parent()) {
    if (T* found = n->get_component<T>()) {
      return found;
    }
  }
  return nullptr;
}

}  // namespace

Hit hit_at(const SceneTree& tree, Vec2 design_point) {
  const auto roots = tree.roots();
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
    // The screen's edge does not cut taps: a window shows the design area whole.
    const WorldRect everywhere{{0.0F, 0.0F}, {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()}};
    if (Node* target = topmost_target(**it, WorldTransform{}, everywhere, design_point)) {
      return {nearest<Button>(target), nearest<GestureWidget>(target)};
    }
  }
  return {};
}

Button* hit_test(const SceneTree& tree, Vec2 design_point) { return hit_at(tree, design_point).button; }
}  // namespace engine
