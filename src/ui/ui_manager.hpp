// The page manager of the stand-alone page framework: a registry of framework pages keyed by the full
// name of their class, the parent nodes of the four layers (handed over by a UIRoot), loading of a page
// from a template on first demand, and the rule that showing one normal page hides the normal page shown
// before it. Nothing of the app's own screens goes through it.
//
// Failures are log lines, never exceptions: showing a class that is not registered writes the error
// line of the key and "  此UI不存在，请仔细查看。"; a page that cannot be loaded (no templates handed over,
// an unreadable or broken template, a template without a page of the class, no node for its layer) is a
// warning line, and nothing is registered.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/scene/node.hpp"
#include "src/app/singleton.hpp"
#include "src/ui/ui_base.hpp"

namespace engine {
class Templates;
}

/// A hold on a framework page that sees the page as gone once its node is destroyed or marked for
/// destruction.
class UIPageHandle {
 public:
  UIPageHandle() = default;
  explicit UIPageHandle(UIBase& page) : node_(page.node().weak_from_this()), page_(&page) {}
  /// The page, or nullptr when there is none or it is gone.
  UIBase* get() const;

 private:
  std::weak_ptr<engine::Node> node_;
  UIBase* page_ = nullptr;
};

class UIManager final : public Util::Singleton<UIManager> {
 public:
  using Registry = std::map<std::string, UIPageHandle, std::less<>>;

  /// The normal page shown last by Show(); none at first.
  UIPageHandle currentNormalUI;
  /// The parent nodes of the layers and the UI camera, handed over by a UIRoot; nothing reads the camera.
  engine::Node* root = nullptr;
  engine::Node* fixedRoot = nullptr;
  engine::Node* normalRoot = nullptr;
  engine::Node* popupRoot = nullptr;
  engine::Node* uiCamera = nullptr;
  /// Where Show(uiPath, type) loads templates from; handed over by whoever builds the scene.
  engine::Templates* m_Templates = nullptr;

  /// Shows the registered page of class T: a normal page first hides the normal page shown before it
  /// (when that one still exists) and becomes the current one; then the page's Show and Refresh run.
  template <class T>
  void Show() {
    ShowRegistered(UIClassName<T>());
  }
  /// Shows the page of class T, first loading the template `uiPath` into the layer `type` when no page
  /// of T is registered; a registered page is shown whatever the arguments. Never hides a page and never
  /// changes the current normal page.
  template <class T>
  void Show(std::string_view uiPath, UIType type) {
    ShowLoaded(UIClassName<T>(), uiPath, type, [](const UIBase& page) { return dynamic_cast<const T*>(&page) != nullptr; });
  }
  /// Runs Refresh of the registered page of class T; nothing when there is none.
  template <class T>
  void Refresh() {
    if (UIBase* page = Registered(UIClassName<T>()); page != nullptr) {
      page->Refresh();
    }
  }
  /// Removes the page of class T from the registry and destroys its node at the end of the frame;
  /// nothing when there is none.
  template <class T>
  void Destroy() {
    DestroyRegistered(UIClassName<T>());
  }

  /// Adds `page` under `key`; false (and nothing changes) when the key is taken by a page that exists.
  bool Register(std::string key, UIBase& page);

  const Registry& allUIs() const { return m_AllUIs; }
  void set_allUIs(Registry registry) { m_AllUIs = std::move(registry); }

 protected:
  /// Puts a freshly made page object under the node of the layer `type`, keeping the template's own local
  /// position, size and scale, and returns its page; nullptr (nothing attached) when the layer has no node.
  UIBase* AnchorUIObject(std::shared_ptr<engine::Node> ui, UIType type);

 private:
  friend class Util::Singleton<UIManager>;
  UIManager() = default;

  UIBase* Registered(std::string_view key);
  void ShowRegistered(const std::string& key);
  void ShowLoaded(const std::string& key, std::string_view uiPath, UIType type, bool (*is_class)(const UIBase&));
  void DestroyRegistered(std::string_view key);
  engine::Node* LayerNode(UIType type) const;

  Registry m_AllUIs;
};
