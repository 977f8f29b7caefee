#include "engine/ui/arrange.hpp"

#include "engine/scene/node.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/ui/scroll_view.hpp"
#include "engine/ui/widgets.hpp"

namespace engine {
namespace {

void arrange_subtree(Node& node) {
  if (!node.active_self() || node.destroy_requested()) {
    return;
  }
  // A scroll view sizes and places its content before the content's own layout stacks the rows in it.
  for (const auto& c : node.components()) {
    if (auto* scroll = component_cast<ScrollView>(c.get())) {
      scroll->arrange();
    }
  }
  for (const auto& c : node.components()) {
    if (const auto* layout = component_cast<const VerticalLayout>(c.get())) {
      layout->arrange();
    }
  }
  for (const auto& child : node.children()) {
    arrange_subtree(*child);
  }
}

}  // namespace

void arrange_layouts(SceneTree& tree) {
  for (Node* root : tree.roots()) {
    arrange_subtree(*root);
  }
}

}  // namespace engine
