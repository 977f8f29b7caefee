#include "src/app/main_scene.hpp"

#include <utility>

#include "engine/scene/node.hpp"

engine::SceneTree::Builder main_scene_builder(engine::Layout layout, CatalogueEndpoint catalogue) {
  return [layout = std::move(layout), catalogue = std::move(catalogue)](engine::SceneTree& tree) {
    layout.build_scene(tree);
    for (engine::Node* root : tree.roots()) {
      root->walk([&catalogue](engine::Node& node) {
        if (auto* app = node.get_component<MainApp>(); app != nullptr) {
          app->m_Catalogue = catalogue;
        }
      });
    }
  };
}
