// A page of the stand-alone page framework (UIManager, UIRoot): a component whose node the manager shows
// and hides, sorted into one of four layers. Derived pages override Show, Refresh and Hide. No page of the
// app's own screens is one of these; they are opened by the controller and its page stack.
#pragma once

#include <cstdint>
#include <string>
#include <typeinfo>

#include "engine/layout/component_types.hpp"
#include "engine/scene/component.hpp"

/// The layer a framework page belongs to, which decides its parent node and whether showing it hides
/// the normal page shown before.
enum class UIType : std::int32_t { Normal = 0, Fixed = 1, PopUp = 2, None = 3 };

class UIBase : public engine::Component {
 public:
  /// The page's layer; set in the layout as "Normal", "Fixed", "PopUp" or "None".
  UIType type = UIType::Normal;

  /// Activates the page's node and writes the log line "Show" followed directly by the node's name.
  virtual void Show();
  /// Brings what the page shows up to date; nothing in the base.
  virtual void Refresh();
  /// Deactivates the page's node.
  virtual void Hide();
};

/// The full name of a class with its namespace, as the compiler spells it ("Samples::Dialog").
std::string ui_class_name(const std::type_info& type);

/// The registry key of the pages of class T: its full name.
template <class T>
std::string UIClassName() {
  return ui_class_name(typeid(T));
}

/// The description of a page class with the `type` field every page has added: describe a derived page
/// as `describe_ui_page(engine::Describe<MyPage>("MyPage").value(...).done())`.
engine::ComponentType describe_ui_page(engine::ComponentType page);
