// Where a node can be seen and tapped: its rectangle cut by the viewport of every scroll view above it and
// by the design area. The drawer and the hit test carry the same cut down their walks; the automation
// interface asks it of one node.
#pragma once

#include <optional>

#include "engine/ui/transform.hpp"

namespace engine {

class Node;

/// The overlap of two rectangles; an empty rectangle (zero size) when they do not meet.
WorldRect intersect(const WorldRect& a, const WorldRect& b);
/// The whole design area as a world rectangle.
WorldRect design_area();
/// The cut that `node`'s own rectangle goes through, given its parent's: narrowed by the node's viewport
/// when it carries a scroll view.
WorldRect clip_below(const Node& node, const WorldRect& node_rect, const WorldRect& parent_clip);
/// The part of the node's rectangle that can be seen: nothing when the node is not shown (it or an ancestor
/// inactive) or lies wholly outside the viewports above it and the design area.
std::optional<WorldRect> visible_rect(const Node& node);

}  // namespace engine
