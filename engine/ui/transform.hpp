// World placement of nodes: a node's position and scale composed through its parents, and the rectangle
// it covers in the design area (1080 x 1920 units, origin at the centre of the page, y up).
#pragma once

#include "engine/scene/math.hpp"

namespace engine {

class Node;

inline constexpr float kDesignWidth = 1080.0F;
inline constexpr float kDesignHeight = 1920.0F;

/// Where a node's origin lies in the design area and how much its content is scaled there.
struct WorldTransform {
  Vec2 position{};
  Vec2 scale{1.0F, 1.0F};
};

/// An axis-aligned rectangle in design units by its centre and size (never negative).
struct WorldRect {
  Vec2 centre{};
  Vec2 size{};

  float left() const { return centre.x - size.x / 2.0F; }
  float right() const { return centre.x + size.x / 2.0F; }
  float bottom() const { return centre.y - size.y / 2.0F; }
  float top() const { return centre.y + size.y / 2.0F; }
  /// True for a point inside or on the edge; an empty rectangle contains nothing.
  bool contains(Vec2 point) const;
};

/// The transform of `child` given its parent's world transform: position = parent position + parent
/// scale * local position; scales multiply.
WorldTransform compose(const WorldTransform& parent, const Node& child);
/// The world transform of a node, composed from its root down.
WorldTransform world_transform(const Node& node);
/// The node's rectangle in the design area: its size times its world scale, centred on its world position.
WorldRect world_rect(const Node& node, const WorldTransform& world);
WorldRect world_rect(const Node& node);

}  // namespace engine
