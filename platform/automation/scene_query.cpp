// Index: writers of numbers and colours; finding components and nodes; the tree; the exported lookups.
#include "platform/automation/scene_query.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <typeindex>
#include <variant>

#include "engine/layout/component_types.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/clip.hpp"
#include "engine/ui/map_view.hpp"
#include "engine/ui/scroll_view.hpp"
#include "engine/ui/transform.hpp"
#include "engine/ui/widget_types.hpp"

namespace platform {
namespace {

using engine::Component;
using engine::ComponentType;
using engine::ComponentTypes;
using engine::JsonWriter;
using engine::Node;
using engine::SceneTree;

/// A float as the shortest text that reads back as the same float, so 0.1F is 0.1 and not 0.100000001.
void write_float(JsonWriter& out, float number) {
  // JSON has no notation for infinity or NaN, so both are answered as null.
  if (!std::isfinite(number)) {
    out.null();
    return;
  }
  char digits[32];
  // to_chars adds no terminating zero, so the text's length comes from result.ptr. The shortest
  // form of a float is at most about 15 characters, as in -1.1754944e-38, so 32 bytes cannot run
  // out and the error code needs no check.
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  out.raw(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void write_vec3(JsonWriter& out, engine::Vec3 v) {
  out.begin_array();
  write_float(out, v.x);
  write_float(out, v.y);
  write_float(out, v.z);
  out.end_array();
}

void write_color(JsonWriter& out, engine::Color c) {
  out.begin_array();
  for (float channel : {c.r, c.g, c.b, c.a}) {
    out.value(static_cast<std::int64_t>(engine::Color::to_byte(channel)));
  }
  out.end_array();
}

/// Every live node of the tree in tree order, hidden ones included.
template <class Visit>
void each_node(const SceneTree& tree, Visit&& visit) {
  for (Node* root : tree.roots()) {
    if (root->destroy_requested()) {
      continue;
    }
    root->walk([&](Node& n) {
      if (!n.destroy_requested()) {
        visit(n);
      }
    });
  }
}

// Returns the first match in tree order, hidden nodes included, or nullptr. The walk cannot be
// stopped from the visitor, so the test of `found` is what keeps a later duplicate from replacing
// the first. The type must match exactly: a class derived from the wanted one is not found.
const Component* find_component(const SceneTree& tree, const ComponentType& type) {
  const Component* found = nullptr;
  each_node(tree, [&](Node& n) {
    for (const auto& c : n.components()) {
      if (found == nullptr && std::type_index(typeid(*c)) == type.type) {
        found = c.get();
      }
    }
  });
  return found;
}

std::string scene_label(const SceneTree& tree) {
  return tree.scene_name().empty() ? "no scene is loaded" : "the loaded scene is \"" + tree.scene_name() + "\"";
}

/// The component named by the head of a path, with its type; throws QueryError when there is none.
const Component& component_named(const SceneTree& tree, const ComponentTypes& types, std::string_view name,
                                  const ComponentType*& type) {
  // The caller gets the type through the reference and uses it to look up fields, so it is
  // non-null whenever this returns normally.
  type = types.find(name);
  if (type == nullptr) {
    throw QueryError("unknown component " + std::string(name));
  }
  const Component* c = find_component(tree, *type);
  if (c == nullptr) {
    throw QueryError("no " + std::string(name) + " in the tree (" + scene_label(tree) + ")");
  }
  return *c;
}

// `name` is a view into the path being parsed, so a FieldRef must not outlive that text. The index
// stays 0 when the path has no brackets.
struct FieldRef {
  std::string_view name;
  std::size_t index = 0;
};

// Splits m_Items[12] into the name m_Items and the index 12; a name without brackets comes back
// whole with index 0. The index is only parsed here, not checked against the field's size.
FieldRef parse_field_ref(std::string_view text, std::string_view path) {
  FieldRef ref{text, 0};
  const auto open = text.find('[');
  if (open == std::string_view::npos) {
    return ref;
  }
  // For m_Items[12] the bracket is at 7 and the size is 11, so the count is 11 - 7 - 2 = 2 digits.
  // When the text ends at the bracket, as in m_a[, the count wraps round to npos; substr then
  // yields an empty view and the check below refuses it.
  const std::string_view digits = text.substr(open + 1, text.size() - open - 2);
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), ref.index);
  // from_chars stops at the first non-digit without an error, so comparing `end` is what refuses
  // [1x] and [1][2]. A minus sign or a number too large for size_t shows up in `ec`.
  if (text.back() != ']' || digits.empty() || ec != std::errc{} || end != digits.data() + digits.size()) {
    throw QueryError("bad index in path \"" + std::string(path) + "\" (expected m_field[N])");
  }
  ref.name = text.substr(0, open);
  return ref;
}

// The scene's component types are asked first and the widget table second; a component known to
// neither is left out of the list.
std::vector<std::string_view> component_names(const Node& n, const ComponentTypes& types) {
  std::vector<std::string_view> names;
  for (const auto& c : n.components()) {
    if (const ComponentType* type = types.find(*c); type != nullptr) {
      names.emplace_back(type->name);
    } else if (const engine::WidgetTypeInfo* widget = engine::find_widget_type(typeid(*c)); widget != nullptr) {
      names.emplace_back(widget->class_name);
    }
  }
  return names;
}

// Writes one complete object and recurses for the children, so the output nests as the tree does.
// Inactive nodes are written too, with "active" false.
void write_tree_node(const Node& n, const ComponentTypes& types, JsonWriter& out) {
  out.begin_object().key("name").value(n.name()).key("active").value(n.active_self()).key("components").begin_array();
  for (std::string_view name : component_names(n, types)) {
    out.value(name);
  }
  out.end_array();
  if (const auto* button = n.get_component<engine::Button>(); button != nullptr && !button->binding().empty()) {
    out.key("binding").value(std::string_view(button->binding())).key("argument");
    // The test is for presence, not for value: an argument of 0 is written as 0, and null means
    // that the button has none.
    button->argument() ? out.value(static_cast<std::int64_t>(*button->argument())) : out.null();
  }
  out.key("children").begin_array();
  for (const auto& child : n.children()) {
    // Skipping the child here leaves out its whole subtree as well.
    if (!child->destroy_requested()) {
      write_tree_node(*child, types, out);
    }
  }
  out.end_array().end_object();
}

// The members of a `get` answer that come from the node's widgets' tables, in the answer's order.
constexpr std::string_view kWidgetAnswerKeys[] = {"text", "color", "picture", "fill", "alpha", "rotation"};

// The static_cast has no run-time check of its own. It relies on the exact type match and on each
// entry of the widget table describing a class derived from Widget.
const engine::Widget* widget_of(const Node& node, const engine::WidgetTypeInfo& type) {
  for (const auto& c : node.components()) {
    if (std::type_index(typeid(*c)) == type.type) {
      return static_cast<const engine::Widget*>(c.get());
    }
  }
  return nullptr;
}

/// The value under `key` of the first of the node's widgets (in widget table order) that shows one;
/// null when none does.
void write_widget_answer(const Node& node, std::string_view key, JsonWriter& out) {
  for (const engine::WidgetTypeInfo& type : engine::widget_types()) {
    // A widget type with nothing to show under this key gives a null property, and the node is
    // then not searched for that type.
    const engine::PropertyInfo* property = type.answering(key);
    const engine::Widget* widget = property != nullptr ? widget_of(node, type) : nullptr;
    if (widget == nullptr) {
      continue;
    }
    const engine::PropertyValue value = property->get(*widget);
    // This case must come before the general text case, which would write an empty string as ""
    // instead of null.
    if (const auto* text = std::get_if<std::string>(&value); text != nullptr && text->empty() && property->answer.null_when_empty) {
      out.null();
    } else if (text != nullptr) {
      out.value(std::string_view(*text));
    } else if (const auto* number = std::get_if<float>(&value)) {
      write_float(out, *number);
    } else if (const auto* flag = std::get_if<bool>(&value)) {
      out.value(*flag);
    } else if (const auto* color = std::get_if<engine::Color>(&value)) {
      write_color(out, *color);
    } else {
      // The remaining kind is a choice, held as an index into the property's list of choices; the
      // answer carries the choice's text, not the number.
      out.value(property->choices[std::get<std::size_t>(value)]);
    }
    // The first widget that has the key settles the answer, even if it was written as null; later
    // widget types are not asked.
    return;
  }
  out.null();
}

/// Visits the shown nodes topmost first: later roots before earlier ones, a node's children (last first)
/// before the node itself. Stops when `visit` returns true.
template <class Visit>
bool each_shown_topmost_first(Node& n, Visit& visit) {
  // An inactive node hides everything below it, so its children are not visited even if their own
  // flags are set.
  if (!n.active_self() || n.destroy_requested()) {
    return false;
  }
  const auto& children = n.children();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (each_shown_topmost_first(**it, visit)) {
      return true;
    }
  }
  return visit(n);
}

}  // namespace

// Resolves a component name, a component's node field, or a path of node names from a root, the
// first two optionally followed by /child names. In Page.m_Items[2]/Icon the head is Page, the
// field reference is m_Items[2], and Icon is then looked up under the node the field names. Throws
// QueryError instead of returning without a node.
Node& find_node(const SceneTree& tree, const ComponentTypes& types, std::string_view path) {
  const std::size_t head_end = path.find_first_of("./");
  const std::string_view head = path.substr(0, head_end);
  if (head.empty()) {
    throw QueryError("empty path");
  }
  const bool has_field = head_end != std::string_view::npos && path[head_end] == '.';
  const ComponentType* type = types.find(head);
  // A component in the tree wins over a root node of the same name. A path with a field skips this
  // fallback, because only components have fields.
  if (!has_field && (type == nullptr || find_component(tree, *type) == nullptr)) {
    // Not a page root: a path of node names from a root.
    if (Node* n = tree.find(path); n != nullptr) {
      return *n;
    }
    if (type != nullptr) {
      throw QueryError("no " + std::string(head) + " in the tree (" + scene_label(tree) + ")");
    }
    throw QueryError("no component or root node named " + std::string(head) + " for \"" + std::string(path) +
                     "\" (" + scene_label(tree) + ")");
  }
  const Component& component = component_named(tree, types, head, type);
  Node* at = &component.node();
  // `rest` keeps its leading separator, which is why the lookups below start at offset 1.
  std::string_view rest = head_end == std::string_view::npos ? std::string_view{} : path.substr(head_end);
  if (has_field) {
    const std::size_t field_end = rest.find('/');
    const FieldRef ref = parse_field_ref(rest.substr(1, field_end == std::string_view::npos ? field_end : field_end - 1), path);
    const engine::FieldInfo* field = type->field(ref.name);
    if (field == nullptr) {
      throw QueryError(std::string(head) + " has no field " + std::string(ref.name));
    }
    // A field without a `node` function holds a value; write_field makes the opposite check on
    // `write`.
    if (!field->node) {
      throw QueryError(std::string(head) + "." + std::string(ref.name) + " is a value, not a node (read it with field)");
    }
    at = field->node(component, ref.index);
    if (at == nullptr) {
      throw QueryError(std::string(head) + "." + std::string(ref.name) + "[" + std::to_string(ref.index) +
                       "] names no node");
    }
    rest = field_end == std::string_view::npos ? std::string_view{} : rest.substr(field_end);
  }
  if (rest.empty()) {
    return *at;
  }
  // A path that ends in a slash, such as Page/, leaves only the separator in `rest` and is refused
  // rather than taken as the node itself.
  Node* child = rest.size() > 1 ? at->find(rest.substr(1)) : nullptr;
  if (child == nullptr) {
    throw QueryError("no child \"" + std::string(rest.substr(1)) + "\" under " + at->path());
  }
  return *child;
}

// Writes members only, so the caller must already have an object open.
void write_node_state(const SceneTree& tree, const Node& node, JsonWriter& out) {
  // "active" is the node's own flag, while "visible" also depends on its ancestors.
  out.key("active").value(node.active_self());
  out.key("visible").value(node.active_in_hierarchy());
  for (const std::string_view key : kWidgetAnswerKeys) {
    // The key is written even when no widget has a value for it, so an answer always has the same
    // six members here, some of them null.
    out.key(key);
    write_widget_answer(node, key, out);
  }
  out.key("position");
  write_vec3(out, node.position());
  out.key("scale");
  write_vec3(out, node.scale());
  std::int64_t sibling = node.sibling_index();
  std::int64_t siblings = 0;
  if (const Node* parent = node.parent(); parent != nullptr) {
    siblings = static_cast<std::int64_t>(parent->children().size());
  } else {
    // A root has no parent to count children from, so its place and the count are taken from the
    // list of roots.
    const std::vector<Node*> roots = tree.roots();
    siblings = static_cast<std::int64_t>(roots.size());
    sibling = std::find(roots.begin(), roots.end(), &node) - roots.begin();
  }
  out.key("sibling").value(sibling).key("siblings").value(siblings);
  out.key("children").begin_array();
  for (const auto& child : node.children()) {
    out.value(std::string_view(child->name()));
  }
  out.end_array();
  const engine::ScreenRect rect = engine::to_screen(engine::world_rect(node));
  out.key("rect").begin_array();
  for (const float v : {rect.x, rect.y, rect.w, rect.h}) {
    write_float(out, v);
  }
  out.end_array();
  out.key("on_screen").value(engine::visible_rect(node).has_value());
  // "scroll" and "map" appear only on nodes that carry those components, unlike the widget members
  // above.
  if (const auto* scroll = node.get_component<engine::ScrollView>()) {
    out.key("scroll");
    write_float(out, scroll->offset());
  }
  if (const auto* map = node.get_component<engine::MapView>(); map != nullptr) {
    const engine::mercator::GeoPoint center = map->center();
    // Map positions are written longitude first, then latitude, for the centre and the markers
    // alike.
    out.key("map").begin_object().key("center").begin_array().value(center.lon).value(center.lat).end_array();
    out.key("zoom").value(static_cast<std::int64_t>(map->zoom())).key("markers").begin_array();
    for (const auto& marker : map->markers()) {
      out.begin_object().key("position").begin_array().value(marker->position().lon).value(marker->position().lat).end_array();
      out.key("scale");
      write_float(out, marker->scale());
      out.end_object();
    }
    out.end_array().end_object();
  }
}

void write_field(const SceneTree& tree, const ComponentTypes& types, std::string_view path, const Readouts& readouts,
                 JsonWriter& out) {
  // The whole path is the key here, so a readout may contain several dots and takes precedence
  // over a component field with the same path.
  if (const Readouts::Write* readout = readouts.find(path); readout != nullptr) {
    (*readout)(out);
    return;
  }
  const std::size_t dot = path.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == path.size()) {
    throw QueryError("expected Component.m_field, got \"" + std::string(path) + "\"");
  }
  const std::string_view name = path.substr(0, dot);
  // Only the first dot splits the path. Whatever follows is looked up as one field name, with no
  // [N] index parsed.
  const std::string_view field_name = path.substr(dot + 1);
  const ComponentType* type = nullptr;
  const Component& component = component_named(tree, types, name, type);
  const engine::FieldInfo* field = type->field(field_name);
  if (field == nullptr) {
    throw QueryError(std::string(name) + " has no field " + std::string(field_name));
  }
  if (!field->write) {
    throw QueryError(std::string(path) + " refers to a node (read it with get)");
  }
  field->write(component, out);
}

void write_tree(const SceneTree& tree, const ComponentTypes& types, JsonWriter& out) {
  out.key("scene").value(std::string_view(tree.scene_name())).key("roots").begin_array();
  for (const Node* root : tree.roots()) {
    if (!root->destroy_requested()) {
      write_tree_node(*root, types, out);
    }
  }
  out.end_array();
}

// Returns the topmost shown button with this binding, or nullptr. Without `argument` any button of
// that binding matches; with one, a button that has no argument does not. The dynamic_cast also
// accepts classes derived from Button.
const engine::Button* find_button(const SceneTree& tree, std::string_view binding, std::optional<int> argument) {
  const engine::Button* found = nullptr;
  auto visit = [&](Node& n) {
    for (const auto& c : n.components()) {
      const auto* button = dynamic_cast<const engine::Button*>(c.get());
      if (button != nullptr && button->binding() == binding && (!argument || button->argument() == argument)) {
        found = button;
        return true;
      }
    }
    return false;
  };
  const std::vector<Node*> roots = tree.roots();
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
    if (each_shown_topmost_first(**it, visit)) {
      break;
    }
  }
  return found;
}

engine::Vec2 design_centre(const Node& node) { return engine::world_rect(node).centre; }

// Uses the centre of the visible rectangle, not of the whole node as design_centre does, so the
// two differ when a node is partly cut off. Empty when nothing of the node is visible.
std::optional<engine::Vec2> on_screen_centre(const Node& node) {
  const std::optional<engine::WorldRect> seen = engine::visible_rect(node);
  return seen ? std::optional(seen->centre) : std::nullopt;
}

}  // namespace platform
