/*
 * Wraps a layout and its settings in a closure that first builds the node tree, then walks it from
 * each root and hands the settings to components found by type.
 */
#include "src/app/main_scene.hpp"

#include <utility>

#include "engine/scene/node.hpp"
#include "src/pages/vpn_node_view.hpp"
#include "src/ui/ui_manager.hpp"

engine::SceneTree::Builder main_scene_builder(engine::SceneLayout layout, CatalogueEndpoint catalogue,
                                              engine::Templates& templates, LocationSettings location,
                                              double still_connecting_seconds) {
  // The closure owns the layout, catalogue and location, but holds templates by reference.
  return [layout = std::move(layout), catalogue = std::move(catalogue), &templates, location = std::move(location),
          still_connecting_seconds](engine::SceneTree& tree) {
    UIManager::Instance().m_Templates = &templates;
    layout.build_scene(tree);
    for (engine::Node* root : tree.roots()) {
      root->walk([&](engine::Node& node) {
        if (auto* app = node.get_component<MainApp>(); app != nullptr) {
          // Copied rather than moved, so a further controller or a later run of the builder gets
          // the same endpoint.
          app->m_Catalogue = catalogue;
          app->m_StillConnectingSeconds = still_connecting_seconds;
        }
        if (auto* list = node.get_component<VpnNodeView>(); list != nullptr) {
          list->m_Templates = &templates;
        }
        if (auto* page = node.get_component<LocationView>(); page != nullptr) {
          page->Configure(location);
        }
      });
    }
  };
}
