/*
 * Keeps framework pages in a map by key and shows, loads or destroys them. Each operation starts
 * with Registered(), which drops an entry whose node is gone, so the code after it only has to
 * test for null. A page enters the map through Register or after ShowLoaded has attached it to a
 * layer.
 */
#include "src/ui/ui_manager.hpp"

#include <cstdint>
#include <utility>

#include "engine/core/log.hpp"
#include "engine/layout/layout.hpp"
#include "engine/layout/templates.hpp"

// page_ is a plain pointer that is good only while its node lives, so the node is tested first.
// The result does not keep the page alive: fetch it anew instead of storing it.
UIBase* UIPageHandle::get() const {
  const std::shared_ptr<engine::Node> node = node_.lock();
  return node != nullptr && !node->destroy_requested() ? page_ : nullptr;
}

bool UIManager::Register(std::string key, UIBase& page) {
  if (Registered(key) != nullptr) {
    return false;
  }
  m_AllUIs.insert_or_assign(std::move(key), UIPageHandle(page));
  return true;
}

UIBase* UIManager::Registered(std::string_view key) {
  const auto it = m_AllUIs.find(key);
  if (it == m_AllUIs.end()) {
    return nullptr;
  }
  UIBase* page = it->second.get();
  if (page == nullptr) {
    // Its node was destroyed elsewhere: an entry that can never show again is dropped.
    m_AllUIs.erase(it);
  }
  return page;
}

void UIManager::ShowRegistered(const std::string& key) {
  UIBase* page = Registered(key);
  if (page == nullptr) {
    engine::log_error(key + "  此UI不存在，请仔细查看。");
    return;
  }
  if (page->type == UIType::Normal) {
    // If the page is already the current one, it is hidden and then shown again below.
    if (UIBase* shown = currentNormalUI.get(); shown != nullptr) {
      shown->Hide();
    }
    currentNormalUI = UIPageHandle(*page);
  }
  page->Show();
  page->Refresh();
}

void UIManager::ShowLoaded(const std::string& key, std::string_view uiPath, UIType type, bool (*is_class)(const UIBase&)) {
  UIBase* page = Registered(key);
  if (page == nullptr) {
    const std::string what = "UIManager: page " + key + " from " + std::string(uiPath) + ": ";
    if (m_Templates == nullptr) {
      engine::log_warning(what + "no templates to load it from");
      return;
    }
    std::shared_ptr<engine::Node> object;
    try {
      object = m_Templates->instantiate(uiPath);
    } catch (const engine::LayoutError& error) {
      engine::log_warning(what + error.what());
      return;
    }
    // Checked before attaching, so a template of the wrong class reaches neither the scene tree
    // nor the registry.
    const UIBase* found = object->get_component<UIBase>();
    if (found == nullptr || !is_class(*found)) {
      engine::log_warning(what + "the template holds no page of that class");
      return;
    }
    // The parent comes from the argument, not from the page's own `type` field: a PopUp page
    // loaded with Fixed lands under fixedRoot.
    page = AnchorUIObject(std::move(object), type);
    if (page == nullptr) {
      engine::log_warning(what + "no node for layer " + std::to_string(static_cast<std::int32_t>(type)));
      return;
    }
    m_AllUIs.insert_or_assign(key, UIPageHandle(*page));
  }
  page->Show();
  page->Refresh();
}

void UIManager::DestroyRegistered(std::string_view key) {
  UIBase* page = Registered(key);
  if (page == nullptr) {
    return;
  }
  // Registered() has just found the key, so find() cannot return end(). The map holds handles
  // only, so `page` outlives the erase.
  m_AllUIs.erase(m_AllUIs.find(key));
  page->node().destroy();
}

engine::Node* UIManager::LayerNode(UIType type) const {
  switch (type) {
    case UIType::Normal:
      return normalRoot;
    case UIType::Fixed:
      return fixedRoot;
    case UIType::PopUp:
      return popupRoot;
    case UIType::None:
      return root;
  }
  // Reached only by a value outside the four enumerators; callers treat it like a layer without a
  // node.
  return nullptr;
}

UIBase* UIManager::AnchorUIObject(std::shared_ptr<engine::Node> ui, UIType type) {
  engine::Node* layer = LayerNode(type);
  if (layer == nullptr) {
    return nullptr;
  }
  // Appending keeps a node's local position, size and scale (a parent's transform is not folded into
  // them), so the page keeps the template's own placement under its layer.
  return layer->add_child(std::move(ui)).get_component<UIBase>();
}
