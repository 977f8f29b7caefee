// The root of the stand-alone page framework, placed in a layout: when it is created it registers the
// framework pages laid out under it with the page manager, hides them, and hands the manager the parent
// nodes of the four layers and the UI camera.
//
// A list entry that is empty, or a page whose class is registered already, is logged and skipped; the
// pages after it are registered and the layer nodes are handed over all the same. A page is keyed by its
// class whatever its node is named.
#pragma once

#include <vector>

#include "engine/scene/component.hpp"

namespace engine {
class Node;
}
class UIBase;

class UIRoot final : public engine::Component {
 public:
  /// The framework pages laid out in advance, in the order they are registered.
  std::vector<UIBase*> m_AllUIs;
  /// The plain root and the parent nodes of the normal, fixed and pop-up layers.
  engine::Node* root = nullptr;
  engine::Node* normalRoot = nullptr;
  engine::Node* fixedRoot = nullptr;
  engine::Node* popupRoot = nullptr;
  /// The UI camera; handed over, never read.
  engine::Node* uiCamera = nullptr;

  void awake() override { InitUiManager(); }
  /// Registers and hides the listed pages, then hands the layer nodes and the camera to the manager.
  void InitUiManager();
};
