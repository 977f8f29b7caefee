// The checked form of a layout file, written by the reader and walked by the builder; internal to
// engine/layout. Nodes are kept in tree order (parents before children, siblings in order), and every
// node path, reference and binding is already resolved to an index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/layout/component_types.hpp"
#include "engine/scene/math.hpp"
#include "engine/ui/property_table.hpp"

namespace engine {

inline constexpr std::size_t kNoNode = static_cast<std::size_t>(-1);

/// A widget of a node with the properties the file gives; the widget's own defaults stand for the others.
struct WidgetForm {
  const WidgetTypeInfo* type = nullptr;
  /// In file order.
  std::vector<std::pair<const PropertyInfo*, PropertyValue>> values;
};

struct ButtonForm {
  /// "Component.Operation", or empty for a button whose action the app sets itself.
  std::string binding;
  std::optional<std::int32_t> argument;
  std::function<void(Component&, std::int32_t)> invoke;
  /// Index of the component the binding reaches (the first of its type in tree order).
  std::size_t target = 0;
};

struct FieldForm {
  std::string name;
  FieldKind kind = FieldKind::value;
  std::type_index target = typeid(void);
  /// For a reference to a component: the registered name of its class, for the builder's error.
  std::string target_name;
  std::function<void(Component&, const LayoutValue&)> set;
  /// The value of a value field.
  LayoutValue value;
  /// The node paths of a reference field as written, and the nodes they name.
  std::vector<std::string> paths;
  std::vector<std::size_t> nodes;
};

struct ComponentForm {
  std::string type;
  std::function<Component&(Node&)> attach;
  std::vector<FieldForm> fields;
  /// Index of this component among all components of the file, in tree order.
  std::size_t index = 0;
};

struct NodeForm {
  std::string name;
  /// From the top of the file, e.g. "Canvas/Pages/MainView".
  std::string path;
  std::size_t parent = kNoNode;
  std::vector<std::size_t> children;
  bool active = true;
  std::optional<Vec3> position;
  std::optional<Vec3> scale;
  std::optional<Vec2> size;
  /// In the order of widget_types(), which is the order they are attached in.
  std::vector<WidgetForm> widgets;
  /// The binding of the node's button, when it has one.
  std::optional<ButtonForm> button;
  std::vector<ComponentForm> components;
};

struct LayoutForm {
  std::string file;
  std::vector<NodeForm> nodes;
  std::vector<std::size_t> roots;
  std::size_t component_count = 0;
};

/// Reads and checks a scene file (`template_file` false) or a template file against the component classes
/// of `types`; throws LayoutError.
LayoutForm read_layout_form(const std::string& file, bool template_file, const ComponentTypes& types);

}  // namespace engine
