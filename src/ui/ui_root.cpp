/*
 * Fills the shared page manager from the fields of a UIRoot and describes those fields to the
 * engine by name, with the camera alone marked optional.
 */
#include "src/ui/ui_root.hpp"

#include <string>
#include <typeinfo>

#include "engine/core/log.hpp"
#include "engine/layout/component_types.hpp"
#include "engine/scene/node.hpp"
#include "src/ui/ui_base.hpp"
#include "src/ui/ui_manager.hpp"

void UIRoot::InitUiManager() {
  UIManager& manager = UIManager::Instance();
  for (std::size_t i = 0; i < m_AllUIs.size(); ++i) {
    UIBase* page = m_AllUIs[i];
    if (page == nullptr) {
      engine::log_warning("UIRoot: entry " + std::to_string(i) + " of m_AllUIs is empty; skipped");
      continue;
    }
    // Takes the typeid of the object; that of the pointer would be the same for all pages, and the
    // second page would be refused as a duplicate.
    std::string key = ui_class_name(typeid(*page));
    if (!manager.Register(key, *page)) {
      engine::log_warning("UIRoot: " + page->node().path() + ": a page of class " + key + " is registered already; skipped");
      continue;
    }
    // Only registered pages get here, so one refused as a duplicate keeps its active state.
    page->node().set_active(false);
  }
  manager.root = root;
  manager.fixedRoot = fixedRoot;
  manager.normalRoot = normalRoot;
  manager.popupRoot = popupRoot;
  manager.uiCamera = uiCamera;
}

engine::ComponentType describe_ui_root() {
  return engine::Describe<UIRoot>("UIRoot")
      .refs("m_AllUIs", &UIRoot::m_AllUIs)
      .ref("root", &UIRoot::root)
      .ref("normalRoot", &UIRoot::normalRoot)
      .ref("fixedRoot", &UIRoot::fixedRoot)
      .ref("popupRoot", &UIRoot::popupRoot)
      .ref("uiCamera", &UIRoot::uiCamera, engine::Presence::optional)
      .done();
}
