/*
 * Turns local positions and scales into design-area rectangles by recursing to the root and
 * composing on the way back. Nothing is cached, so each world_transform() call walks the whole
 * parent chain.
 */
#include "engine/ui/transform.hpp"

#include <cmath>

#include "engine/scene/node.hpp"

namespace engine {

bool WorldRect::contains(Vec2 point) const {
  if (size.x <= 0.0F || size.y <= 0.0F) {
    return false;
  }
  return point.x >= left() && point.x <= right() && point.y >= bottom() && point.y <= top();
}

WorldTransform compose(const WorldTransform& parent, const Node& child) {
  const Vec3 p = child.position();
  const Vec3 s = child.scale();
  // A parent at (100, 0) with scale 2 puts a child at (10, 5) at (120, 10).
  return {{parent.position.x + parent.scale.x * p.x, parent.position.y + parent.scale.y * p.y},
          {parent.scale.x * s.x, parent.scale.y * s.y}};
}

WorldTransform world_transform(const Node& node) {
  const WorldTransform parent = node.parent() == nullptr ? WorldTransform{} : world_transform(*node.parent());
  return compose(parent, node);
}

WorldRect world_rect(const Node& node, const WorldTransform& world) {
  const Vec2 size = node.size();
  // A mirroring negative scale must not give a negative size, which contains() would treat as
  // empty.
  return {world.position, {std::fabs(size.x * world.scale.x), std::fabs(size.y * world.scale.y)}};
}

WorldRect world_rect(const Node& node) { return world_rect(node, world_transform(node)); }

}  // namespace engine
