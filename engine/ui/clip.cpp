/*
 * Finds how much of a node shows by walking from its root down to it, carrying a world transform
 * and a clip that starts as the design area and narrows at scroll views on the way. An empty
 * overlap at the end becomes no result.
 */
#include "engine/ui/clip.hpp"

#include <algorithm>
#include <vector>

#include "engine/scene/node.hpp"
#include "engine/ui/scroll_view.hpp"

namespace engine {

WorldRect intersect(const WorldRect& a, const WorldRect& b) {
  const float left = std::max(a.left(), b.left());
  const float right = std::min(a.right(), b.right());
  const float bottom = std::max(a.bottom(), b.bottom());
  const float top = std::min(a.top(), b.top());
  if (right <= left || top <= bottom) {
    return WorldRect{{left, bottom}, {0.0F, 0.0F}};
  }
  return WorldRect{{(left + right) / 2.0F, (bottom + top) / 2.0F}, {right - left, top - bottom}};
}

WorldRect design_area() { return WorldRect{{0.0F, 0.0F}, {kDesignWidth, kDesignHeight}}; }

WorldRect clip_below(const Node& node, const WorldRect& node_rect, const WorldRect& parent_clip) {
  return node.get_component<ScrollView>() != nullptr ? intersect(parent_clip, node_rect) : parent_clip;
}

std::optional<WorldRect> visible_rect(const Node& node) {
  if (!node.active_in_hierarchy() || node.destroy_requested()) {
    return std::nullopt;
  }
  std::vector<const Node*> chain;
  for (const Node* n = &node; n != nullptr; n = n->parent()) {
    chain.push_back(n);
  }
  WorldTransform world;
  WorldRect clip = design_area();
  // The chain was gathered from the node upwards, but compose needs the parent's transform first,
  // hence the reverse order.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    world = compose(world, **it);
    // A viewport cuts what lies below its node, not the node itself, so the queried node's own is
    // skipped.
    if (*it != &node) {
      clip = clip_below(**it, world_rect(**it, world), clip);
    }
  }
  const WorldRect seen = intersect(world_rect(node, world), clip);
  if (seen.size.x <= 0.0F || seen.size.y <= 0.0F) {
    return std::nullopt;
  }
  return seen;
}

}  // namespace engine
