/*
 * Checks how a node's local position, scale and size become world coordinates, and how world
 * rectangles become screen ones. One table-driven test builds chains of nodes and compares the
 * placement of the last node; the others call the rectangle functions directly. World rectangles
 * are given by centre and size with y up, while screen rectangles are given by their top left
 * corner with y down.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/scene/node.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/transform.hpp"

namespace {

using engine::Node;
using engine::Vec3;

struct Level {
  Vec3 position;
  Vec3 scale;
  engine::Vec2 size;
};

struct TransformCase {
  const char* name;
  std::vector<Level> chain;  // root first; the last is the node looked at
  engine::Vec2 position;
  engine::Vec2 scale;
  engine::WorldRect rect;
};

// In the row where scales multiply, the middle node lands at x = 50 * 2 = 100 and its scale
// becomes (2 * 0.5, 2 * 0.25) = (1, 0.5). The last node's offset of 40 then gives y = 40 * 0.5 =
// 20, and its size of 10 by 10 becomes 10 by 5.
TEST(Transform, WorldPlacementComposesThroughParents) {
  const std::vector<TransformCase> cases = {
      {"a root is where it says", {{{10, 20, 0}, {1, 1, 1}, {100, 50}}}, {10, 20}, {1, 1}, {{10, 20}, {100, 50}}},
      {"a child is offset from its parent's centre",
       {{{100, 0, 0}, {1, 1, 1}, {}}, {{0, -50, 0}, {1, 1, 1}, {40, 40}}},
       {100, -50},
       {1, 1},
       {{100, -50}, {40, 40}}},
      {"a parent's scale scales the child's offset and size",
       {{{100, 100, 0}, {2, 3, 1}, {}}, {{10, 10, 0}, {1, 1, 1}, {40, 40}}},
       {120, 130},
       {2, 3},
       {{120, 130}, {80, 120}}},
      {"scales multiply down the chain",
       {{{}, {2, 2, 1}, {}}, {{50, 0, 0}, {0.5F, 0.25F, 1}, {}}, {{0, 40, 0}, {1, 1, 1}, {10, 10}}},
       {100, 20},
       {1, 0.5F},
       {{100, 20}, {10, 5}}},
      {"a mirrored node covers a rectangle of positive size",
       {{{}, {-1, 1, 1}, {}}, {{30, 0, 0}, {1, 1, 1}, {20, 10}}},
       {-30, 0},
       {-1, 1},
       {{-30, 0}, {20, 10}}},
  };
  for (const TransformCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Owns the root for the whole iteration, because the walk below holds only raw pointers.
    std::vector<std::shared_ptr<Node>> keep;
    Node* at = nullptr;
    for (const Level& level : c.chain) {
      Node* n = nullptr;
      if (at == nullptr) {
        keep.push_back(Node::create("root"));
        n = keep.back().get();
      } else {
        n = &at->add_child("child");
      }
      n->set_position(level.position);
      n->set_scale(level.scale);
      n->set_size(level.size);
      at = n;
    }
    const engine::WorldTransform world = engine::world_transform(*at);
    EXPECT_EQ(world.position, c.position);
    EXPECT_EQ(world.scale, c.scale);
    const engine::WorldRect rect = engine::world_rect(*at);
    EXPECT_EQ(rect.centre, c.rect.centre);
    EXPECT_EQ(rect.size, c.rect.size);
  }
}

TEST(Transform, RectanglesHoldTheirEdgesAndEmptyOnesHoldNothing) {
  // The half extents are 50 and 25, so the corner (50, 25) is still inside and x = 50.5 is not.
  const engine::WorldRect r{{0, 0}, {100, 50}};
  EXPECT_TRUE(r.contains({50, 25}));
  EXPECT_TRUE(r.contains({-50, -25}));
  EXPECT_FALSE(r.contains({50.5F, 0}));
  EXPECT_FALSE(r.contains({0, -25.5F}));
  EXPECT_FALSE((engine::WorldRect{{0, 0}, {0, 50}}.contains({0, 0})));
}

TEST(Transform, ScreenRectanglesCountFromTheTopLeftCornerDownwards) {
  // The design area's centre is (540, 960) on screen; y flips.
  EXPECT_EQ(engine::to_screen({{0, 0}, {100, 50}}), (engine::ScreenRect{490, 935, 100, 50}));
  // The world centre (-490, 935) maps to (540 - 490, 960 - 935) = (50, 25); taking off half the
  // size leaves the corner (0, 0).
  EXPECT_EQ(engine::to_screen({{-540 + 50, 960 - 25}, {100, 50}}), (engine::ScreenRect{0, 0, 100, 50}));
  EXPECT_EQ(engine::to_screen({{0, 0}, {1080, 1920}}), engine::kDesignArea);
}

}  // namespace
