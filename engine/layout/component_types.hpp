// What layouts and the automation interface know about a component class: its name, how to attach one
// to a node, its public `m_` fields (values and references to other nodes, widgets or components) and its
// operations that controls can be bound to. The program fills one ComponentTypes value, written out
// class by class, and hands it to whatever reads layouts or looks components up by name.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <type_traits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

#include "engine/scene/component.hpp"
#include "engine/scene/node.hpp"

namespace engine {

class JsonWriter;

/// A value given to a field in a layout: a number, text, boolean, a node (already resolved from its path),
/// or a list of nodes.
using LayoutValue = std::variant<double, std::string, bool, Node*, std::vector<Node*>>;

/// Thrown by a field setter when a layout value does not fit the field; the message names the fault.
class LayoutValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Thrown by a reference field's setter when the node it is given lacks the component the field needs;
/// the layout builder names the component, which only the registry knows.
class MissingComponentError : public LayoutValueError {
 public:
  explicit MissingComponentError(std::string node_path)
      : LayoutValueError("node " + node_path + " has no component of the needed kind"), node_path_(std::move(node_path)) {}
  const std::string& node_path() const { return node_path_; }

 private:
  std::string node_path_;
};

/// Whether a layout must give a reference field. Only a field that the component copes without is optional.
enum class Presence { required, optional };

/// What a layout gives a field.
enum class FieldKind {
  value,       ///< a number, a text or a boolean
  reference,   ///< one node path
  references,  ///< a list of node paths
  readout,     ///< nothing: only the automation interface reads it
};

struct FieldInfo {
  std::string name;
  /// Sets the field of the component from a layout value; throws LayoutValueError.
  std::function<void(Component&, const LayoutValue&)> set;
  /// The node a reference field points at (element `index` of a list field), or nullptr.
  std::function<Node*(const Component&, std::size_t index)> node;
  /// Writes the field's value as JSON for the automation interface; empty for reference fields.
  std::function<void(const Component&, JsonWriter&)> write;
  FieldKind kind = FieldKind::value;
  /// For references: the class a referenced node must carry (typeid(Node) when any node will do).
  std::type_index target = typeid(void);
  /// For references: a layout that gives the component but leaves this field out is refused.
  bool required = false;
  /// Checks a value as `set` would, without a component, so a layout is checked when it is read; throws
  /// LayoutValueError. For references only the shape is checked (a node or a list), not the target.
  std::function<void(const LayoutValue&)> check;
};

struct OperationInfo {
  std::string name;
  bool takes_int = false;
  std::function<void(Component&, std::int32_t)> invoke;
};

struct ComponentType {
  std::string name;
  std::type_index type = typeid(void);
  std::function<Component&(Node&)> attach;
  std::vector<FieldInfo> fields;
  std::vector<OperationInfo> operations;

  const FieldInfo* field(std::string_view field_name) const;
  const OperationInfo* operation(std::string_view op_name) const;
};

/// The component classes a program knows, by name: a plain value that the program fills once at start.
class ComponentTypes {
 public:
  /// Adds a class; a class added under a name already taken replaces the earlier one.
  void add(ComponentType type);
  const ComponentType* find(std::string_view name) const;
  const ComponentType* find(const Component& component) const;
  const ComponentType* find_type(std::type_index type) const;

 private:
  std::map<std::string, ComponentType, std::less<>> by_name_;
  std::map<std::type_index, std::string> names_;
};

/// Describes a component class T field by field, for ComponentTypes::add:
///   types.add(Describe<MainView>("MainView").ref("m_txtVpnState", &MainView::m_txtVpnState)
///                 .op("ClickConnect", &MainView::ClickConnect).done());
template <class T>
class Describe {
 public:
  explicit Describe(std::string name) {
    type_.name = std::move(name);
    type_.type = typeid(T);
    type_.attach = [](Node& n) -> Component& { return n.add_component<T>(); };
  }
  Describe(const Describe&) = delete;
  Describe& operator=(const Describe&) = delete;

  /// The finished description; the Describe is spent.
  ComponentType done() { return std::move(type_); }

  /// A reference to a node, or to the component C on the node that the layout names.
  template <class C>
  Describe& ref(std::string name, C* T::*member, Presence presence = Presence::required) {
    FieldInfo f{std::move(name), {}, {}, {}, FieldKind::reference, typeid(C), presence == Presence::required, {}};
    f.check = [](const LayoutValue& v) { (void)single_node(v); };
    f.set = [member](Component& c, const LayoutValue& v) { static_cast<T&>(c).*member = resolve<C>(v); };
    f.node = [member](const Component& c, std::size_t index) -> Node* {
      C* target = static_cast<const T&>(c).*member;
      return index == 0 && target != nullptr ? node_of(target) : nullptr;
    };
    type_.fields.push_back(std::move(f));
    return *this;
  }
  /// A list of references (nodes, or components C on them), in the layout's order. A required list must be
  /// given, though it may be empty.
  template <class C>
  Describe& refs(std::string name, std::vector<C*> T::*member, Presence presence = Presence::required) {
    FieldInfo f{std::move(name), {}, {}, {}, FieldKind::references, typeid(C), presence == Presence::required, {}};
    f.check = [](const LayoutValue& v) { (void)node_list(v); };
    f.set = [member](Component& c, const LayoutValue& v) {
      std::vector<C*> out;
      for (Node* n : node_list(v)) {
        out.push_back(resolve<C>(LayoutValue{n}));
      }
      static_cast<T&>(c).*member = std::move(out);
    };
    f.node = [member](const Component& c, std::size_t index) -> Node* {
      const auto& list = static_cast<const T&>(c).*member;
      return index < list.size() && list[index] != nullptr ? node_of(list[index]) : nullptr;
    };
    type_.fields.push_back(std::move(f));
    return *this;
  }
  /// A plain value field (number, text or boolean) that a layout may set, with how the automation
  /// interface writes it.
  template <class V>
  Describe& value(std::string name, V T::*member, std::function<void(const V&, JsonWriter&)> write = {}) {
    FieldInfo f{std::move(name), {}, {}, {}, FieldKind::value, typeid(void), false, {}};
    f.check = [](const LayoutValue& v) { (void)convert<V>(v); };
    f.set = [member](Component& c, const LayoutValue& v) { static_cast<T&>(c).*member = convert<V>(v); };
    f.write = [member, write](const Component& c, JsonWriter& w) {
      const V& field = static_cast<const T&>(c).*member;
      if (write) {
        write(field, w);
      } else {
        write_value(field, w);
      }
    };
    type_.fields.push_back(std::move(f));
    return *this;
  }
  /// A value that only the automation interface reads (computed by `read`).
  template <class V>
  Describe& readout(std::string name, std::function<V(const T&)> read) {
    FieldInfo f{std::move(name), {}, {}, {}, FieldKind::readout, typeid(void), false, {}};
    f.set = [](Component&, const LayoutValue&) { throw LayoutValueError("this field cannot be set by a layout"); };
    f.check = [](const LayoutValue&) { throw LayoutValueError("this field cannot be set by a layout"); };
    f.write = [read](const Component& c, JsonWriter& w) { write_value(read(static_cast<const T&>(c)), w); };
    type_.fields.push_back(std::move(f));
    return *this;
  }
  Describe& op(std::string name, void (T::*method)()) {
    type_.operations.push_back({std::move(name), false, [method](Component& c, std::int32_t) { (static_cast<T&>(c).*method)(); }});
    return *this;
  }
  Describe& op(std::string name, void (T::*method)(std::int32_t)) {
    type_.operations.push_back(
        {std::move(name), true, [method](Component& c, std::int32_t arg) { (static_cast<T&>(c).*method)(arg); }});
    return *this;
  }

 private:
  static const std::vector<Node*>& node_list(const LayoutValue& v) {
    const auto* list = std::get_if<std::vector<Node*>>(&v);
    if (list == nullptr) {
      throw LayoutValueError("expected a list of node paths");
    }
    return *list;
  }
  static Node* single_node(const LayoutValue& v) {
    const auto* n = std::get_if<Node*>(&v);
    if (n == nullptr) {
      throw LayoutValueError("expected a node path");
    }
    return *n;
  }
  template <class C>
  static C* resolve(const LayoutValue& v) {
    Node* n = single_node(v);
    if (n == nullptr) {
      return nullptr;
    }
    if constexpr (std::is_same_v<C, Node>) {
      return n;
    } else {
      C* c = n->get_component<C>();
      if (c == nullptr) {
        throw MissingComponentError(n->path());
      }
      return c;
    }
  }
  template <class C>
  static Node* node_of(C* target) {
    if constexpr (std::is_same_v<C, Node>) {
      return target;
    } else {
      return &target->node();
    }
  }
  template <class V>
  static V convert(const LayoutValue& v) {
    if constexpr (std::is_same_v<V, bool>) {
      if (const auto* b = std::get_if<bool>(&v)) {
        return *b;
      }
      throw LayoutValueError("expected true or false");
    } else if constexpr (std::is_same_v<V, std::string>) {
      if (const auto* s = std::get_if<std::string>(&v)) {
        return *s;
      }
      throw LayoutValueError("expected a text");
    } else if constexpr (std::is_integral_v<V>) {
      const auto* d = std::get_if<double>(&v);
      if (d == nullptr || *d != static_cast<double>(static_cast<std::int64_t>(*d)) ||
          *d < static_cast<double>(std::numeric_limits<V>::min()) || *d > static_cast<double>(std::numeric_limits<V>::max())) {
        throw LayoutValueError("expected a whole number in range");
      }
      return static_cast<V>(*d);
    } else if constexpr (std::is_floating_point_v<V>) {
      const auto* d = std::get_if<double>(&v);
      if (d == nullptr || !(std::abs(*d) <= static_cast<double>(std::numeric_limits<V>::max()))) {
        throw LayoutValueError("expected a number in range");
      }
      return static_cast<V>(*d);
    } else {
      throw LayoutValueError("this field cannot be set by a layout");
    }
  }
  template <class V>
  static void write_value(const V& value, JsonWriter& w);

  ComponentType type_;
};

}  // namespace engine

#include "engine/layout/component_types_impl.hpp"
