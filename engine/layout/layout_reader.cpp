// Reads a layout file with simdjson's DOM and checks everything that can be checked without building:
// names of properties, components, fields and operations, the types and ranges of values, required
// references left out, node paths (resolved to node indices) and button bindings (resolved to the first
// component of their type).
//
// Index: Place (where a fault lies) · Reader::read (file, JSON, top level) · value readers (boolean,
// number, position, scale, size, color, choice, property_value) · read_node · widget sections (walking
// the widget's property table; the button's binding) · read_components and read_field · resolve (paths,
// widget checks, bindings).

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/bounded_file.hpp"
#include "engine/layout/layout.hpp"
#include "engine/layout/layout_form.hpp"
#include "engine/ui/widget_types.hpp"

namespace engine {
namespace {

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Where a fault lies: the node's path and the part of the node being read ("label: color: ").
struct Place {
  std::string path;
  std::string part;
  // Returns a longer place and leaves this one alone: a part of "label: " followed by / "color"
  // gives "label: color: ", which fail() puts before the fault.
  Place operator/(std::string_view sub) const { return {path, part + std::string(sub) + ": "}; }
};

// Builds one LayoutForm in two steps: reading appends nodes while walking the JSON, then resolve()
// turns paths and bindings into indices. A fault at either step throws, so a half-built form never
// leaves the class.
class Reader {
 public:
  // The file name is stored first because fail() takes it from the form. `types` is kept by
  // reference and must outlive the reader.
  Reader(const std::string& file, const ComponentTypes& types) : types_(types) { form_.file = file; }

  // Serves for one call, since the form is moved out at the end. The parser owns the memory behind
  // `doc` and the string views taken from it, so it lives until reading is done, and texts kept in
  // the form are copied.
  LayoutForm read(bool template_file) {
    simdjson::padded_string json;
    try {
      json = simdjson::padded_string(read_bounded_file(form_.file));
    } catch (const FileReadError& e) {
      fail({}, e.what());
    }
    simdjson::dom::parser parser;
    element doc;
    if (const auto error = parser.parse(json).get(doc); error != simdjson::SUCCESS) {
      fail({}, std::string("malformed JSON: ") + simdjson::error_message(error));
    }
    if (template_file) {
      form_.roots.push_back(read_node(doc, kNoNode, {}));
    } else {
      read_roots(doc);
    }
    // Needs the whole tree: a path or a binding may name something that stands later in the file.
    resolve(template_file);
    return std::move(form_);
  }

 private:
  [[noreturn]] void fail(const Place& at, const std::string& fault) const {
    throw LayoutError(form_.file, at.path, at.part + fault);
  }

  // Calls take(key, value) for each member in file order; a name given twice is a fault.
  template <class F>
  void for_each_member(const object& o, const Place& at, std::string_view noun, F&& take) const {
    // A linear search over the keys met so far. The test comes before take(), so the second of two
    // equal members is refused without being read.
    std::vector<std::string_view> seen;
    for (const auto member : o) {
      if (std::find(seen.begin(), seen.end(), member.key) != seen.end()) {
        fail(at, std::string(noun) + " " + in_quotes(member.key) + " given twice");
      }
      seen.push_back(member.key);
      take(member.key, member.value);
    }
  }

  object as_object(element e, const Place& at, std::string_view expected) const {
    object o;
    if (e.get_object().get(o) != simdjson::SUCCESS) {
      fail(at, "expected " + std::string(expected));
    }
    return o;
  }
  bool boolean(element e, const Place& at) const {
    bool b = false;
    if (e.get_bool().get(b) != simdjson::SUCCESS) {
      fail(at, "expected true or false");
    }
    return b;
  }
  std::string text(element e, const Place& at) const {
    std::string_view s;
    if (e.get_string().get(s) != simdjson::SUCCESS) {
      fail(at, "expected a text");
    }
    return std::string(s);
  }
  // A number that fits a float, within [low, high].
  float number(element e, const Place& at, std::string_view expected, double low = -std::numeric_limits<float>::max(),
               double high = std::numeric_limits<float>::max()) const {
    double d = 0.0;
    // Whole numbers are accepted too, as get_double converts them. The negated range test would
    // also refuse a NaN. With the default limits 1e39 is a fault, because it is above the largest
    // float.
    if (e.get_double().get(d) != simdjson::SUCCESS || !(d >= low && d <= high)) {
      fail(at, "expected " + std::string(expected));
    }
    // The range was tested as a double first, since converting a value that a float cannot hold is
    // undefined.
    return static_cast<float>(d);
  }
  std::vector<float> numbers(element e, const Place& at, std::size_t min, std::size_t max, std::string_view expected) const {
    array a;
    // Checks the length before any item, so callers may index the result up to `min` without
    // looking.
    if (e.get_array().get(a) != simdjson::SUCCESS || a.size() < min || a.size() > max) {
      fail(at, "expected " + std::string(expected));
    }
    std::vector<float> out;
    for (const element x : a) {
      out.push_back(number(x, at, expected));
    }
    return out;
  }
  Vec3 position(element e, const Place& at) const {
    const auto v = numbers(e, at, 2, 3, "[x, y] or [x, y, z]");
    // With two numbers z is 0: [3, 4] becomes (3, 4, 0).
    return {v[0], v[1], v.size() == 3 ? v[2] : 0.0F};
  }
  Vec3 scale(element e, const Place& at) const {
    // A single number scales the three axes alike, so 2 gives (2, 2, 2), while [2, 3] gives (2, 3,
    // 1): a z left out is 1 here, not 0 as in position(), so that depth is unscaled.
    if (e.is_number()) {
      const float k = number(e, at, "a number, [x, y] or [x, y, z]");
      return {k, k, k};
    }
    const auto v = numbers(e, at, 2, 3, "a number, [x, y] or [x, y, z]");
    return {v[0], v[1], v.size() == 3 ? v[2] : 1.0F};
  }
  Vec2 size(element e, const Place& at) const {
    const auto v = numbers(e, at, 2, 2, "[width, height] of numbers 0 or more");
    if (v[0] < 0.0F || v[1] < 0.0F) {
      fail(at, "expected [width, height] of numbers 0 or more");
    }
    return {v[0], v[1]};
  }
  Color color(element e, const Place& at) const {
    static constexpr std::string_view kExpected = "[r, g, b] or [r, g, b, a] of whole numbers 0-255";
    const auto v = numbers(e, at, 3, 4, kExpected);
    for (const float c : v) {
      // Comparing with the floor refuses fractions, such as 127.5, that lie within the range.
      if (c < 0.0F || c > 255.0F || c != std::floor(c)) {
        fail(at, "expected " + std::string(kExpected));
      }
    }
    // Maps 0-255 to 0-1, so 51 becomes 0.2. Alpha left out means fully opaque.
    return {v[0] / 255.0F, v[1] / 255.0F, v[2] / 255.0F, v.size() == 4 ? v[3] / 255.0F : 1.0F};
  }
  // The index of the choice the file names.
  std::size_t choice(element e, const Place& at, const std::vector<std::string_view>& choices) const {
    std::string_view s;
    // A value that is not a text falls through to the same message as an unknown name, which lists
    // the choices.
    if (e.get_string().get(s) == simdjson::SUCCESS) {
      if (const auto it = std::find(choices.begin(), choices.end(), s); it != choices.end()) {
        return static_cast<std::size_t>(it - choices.begin());
      }
    }
    std::string expected = "expected one of";
    for (std::size_t i = 0; i < choices.size(); ++i) {
      expected += (i == 0 ? " " : ", ") + in_quotes(choices[i]);
    }
    // fail() does not return, so no return statement is needed on this path.
    fail(at, expected);
  }
  PropertyValue property_value(const PropertyInfo& property, element e, const Place& at) const {
    switch (property.kind) {
      case ValueKind::text:
        return text(e, at);
      case ValueKind::number:
        // The range and the wording of the fault come from the property's table row, so each
        // property can have its own limits.
        return number(e, at, property.range.expected, property.range.low, property.range.high);
      case ValueKind::boolean:
        return boolean(e, at);
      case ValueKind::color:
        return color(e, at);
      case ValueKind::choice:
        return choice(e, at, property.choices);
    }
    fail(at, "unknown kind of property");
  }
  // Reads a property of `widget` named `key`, refusing a name its table does not give.
  void read_property(WidgetForm& widget, std::string_view key, element v, const Place& in) const {
    const PropertyInfo* property = widget.type->settable(key);
    if (property == nullptr) {
      fail(in, "unknown property " + in_quotes(key));
    }
    // Keeps a pointer to the table row, which the builder later calls to set the value on the live
    // widget.
    widget.values.emplace_back(property, property_value(*property, v, in / key));
  }

  void read_roots(element doc) {
    const Place top{};
    const object o = as_object(doc, top, "an object with \"roots\"");
    bool has_roots = false;
    for_each_member(o, top, "property", [&](std::string_view key, element value) {
      if (key != "roots") {
        fail(top, "unknown property " + in_quotes(key));
      }
      // Set on seeing the key, not on finding nodes: an empty list passes and gives a form without
      // roots.
      has_roots = true;
      array roots;
      if (value.get_array().get(roots) != simdjson::SUCCESS) {
        fail(top / "roots", "expected a list of nodes");
      }
      std::size_t i = 0;
      for (const element root : roots) {
        // The item number places faults found before the node's name is known; after that its path
        // is used.
        form_.roots.push_back(read_node(root, kNoNode, top / "roots" / ("item " + std::to_string(i++))));
      }
    });
    if (!has_roots) {
      fail(top, "expected \"roots\": a list of nodes");
    }
  }

  // Reads one node and its subtree; `container` names where it stands while its name is not known.
  std::size_t read_node(element e, std::size_t parent, const Place& container) {
    const object o = as_object(e, container, "a node object");
    element name_value;
    // The name is fetched ahead of the other members, wherever it stands in the object, because
    // the node's path and those of its children are built from it.
    if (o["name"].get(name_value) != simdjson::SUCCESS) {
      fail(container, "node has no name");
    }
    std::string_view name;
    // A slash separates the parts of a node path, and an empty part is refused by find(), so a
    // name with either could not be reached by path.
    if (name_value.get_string().get(name) != simdjson::SUCCESS || name.empty() || name.find('/') != std::string_view::npos) {
      fail(container / "name", "expected a text without \"/\"");
    }
    const std::size_t id = form_.nodes.size();
    NodeForm node;
    node.name = std::string(name);
    // For "MainView" under a parent whose path is "Canvas/Pages" this gives
    // "Canvas/Pages/MainView". The parent's path is complete, as it was stored before its children
    // were read.
    node.path = parent == kNoNode ? node.name : form_.nodes[parent].path + "/" + node.name;
    node.parent = parent;
    form_.nodes.push_back(std::move(node));
    if (parent != kNoNode) {
      form_.nodes[parent].children.push_back(id);
    }
    const Place at{form_.nodes[id].path, ""};
    for_each_member(o, at, "property", [&](std::string_view key, element value) {
      // Reading children adds nodes, so the node is looked up afresh for every member.
      NodeForm& n = form_.nodes[id];
      const Place in = at / key;
      if (key == "name") {
        // Already read above. It is passed over here rather than refused, and a second "name" is
        // still caught by for_each_member().
        return;
      }
      if (key == "active") {
        n.active = boolean(value, in);
      } else if (key == "position") {
        n.position = position(value, in);
      } else if (key == "scale") {
        n.scale = scale(value, in);
      } else if (key == "size") {
        // Any other key is looked up as a widget type. As keys may not repeat, a node has at most
        // one widget form of each type.
        n.size = size(value, in);
      } else if (const WidgetTypeInfo* widget = find_widget_type(key); widget != nullptr) {
        WidgetForm w{widget, {}};
        if (widget->type == typeid(Button)) {
          // Fills both the binding, kept on the node, and `w`, which is added below. So a node
          // with a ButtonForm also has a Button widget, as the builder expects when it sets the
          // action.
          n.button = read_button(value, in, w);
        } else {
          for_each_member(as_object(value, in, "an object"), in, "property",
                          [&](std::string_view property, element v) { read_property(w, property, v, in); });
        }
        n.widgets.push_back(std::move(w));
      } else if (key == "components") {
        // Passes `at` rather than `in`: faults are placed under the component's own name, and
        // read_components() adds "components" itself where it needs it.
        read_components(value, id, at);
      } else if (key == "children") {
        array children;
        if (value.get_array().get(children) != simdjson::SUCCESS) {
          fail(in, "expected a list of nodes");
        }
        std::size_t i = 0;
        for (const element child : children) {
          // The index returned is not needed, since the child has entered itself in its parent's
          // list.
          read_node(child, id, in / ("item " + std::to_string(i++)));
        }
      } else {
        fail(at, "unknown property " + in_quotes(key));
      }
    });
    // Pointer order is table order: the widget types are one array.
    std::sort(form_.nodes[id].widgets.begin(), form_.nodes[id].widgets.end(),
              [](const WidgetForm& a, const WidgetForm& b) { return a.type < b.type; });
    return id;
  }

  // A button's "op" and "arg" are its binding; its other members are the rows of its table.
  ButtonForm read_button(element e, const Place& in, WidgetForm& widget) const {
    ButtonForm s;
    const OperationInfo* op = nullptr;
    for_each_member(as_object(e, in, "an object"), in, "property", [&](std::string_view key, element v) {
      const Place p = in / key;
      if (key == "op") {
        s.binding = text(v, p);
        // Looked up at once, so an unknown component type or operation is placed at "op". Whether
        // the file has such a component is left to resolve().
        op = operation(s.binding, p);
        s.invoke = op->invoke;
      } else if (key == "arg") {
        std::int64_t arg = 0;
        // Read as 64 bits and then limited to 32, so 2147483648 is a fault instead of wrapping to
        // a negative number.
        if (v.get_int64().get(arg) != simdjson::SUCCESS || arg < std::numeric_limits<std::int32_t>::min() ||
            arg > std::numeric_limits<std::int32_t>::max()) {
          fail(p, "expected a whole number in range");
        }
        s.argument = static_cast<std::int32_t>(arg);
      } else {
        read_property(widget, key, v, in);
      }
    });
    // These checks wait until the members are read, since "op" and "arg" may come in either order.
    // Together they leave three cases: neither given, an operation without an argument, or an int
    // operation with one.
    if (op == nullptr && s.argument) {
      fail(in, "\"arg\" given without \"op\"");
    }
    if (op != nullptr && op->takes_int && !s.argument) {
      fail(in, s.binding + " needs an int argument (\"arg\")");
    }
    if (op != nullptr && !op->takes_int && s.argument) {
      fail(in / "arg", s.binding + " takes no argument");
    }
    return s;
  }

  // "MainView.Open" gives "MainView". It cuts at the first dot, as operation() does, and the two
  // must agree on where the component name ends.
  static std::string_view binding_type(std::string_view binding) { return binding.substr(0, binding.find('.')); }

  const OperationInfo* operation(std::string_view binding, const Place& p) const {
    const auto dot = binding.find('.');
    // Refuses "Open", ".Open" and "MainView.", so that both halves looked up below have text in
    // them.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == binding.size()) {
      fail(p, "expected \"Component.Operation\"");
    }
    const ComponentType* type = types_.find(binding.substr(0, dot));
    if (type == nullptr) {
      fail(p, "unknown component " + in_quotes(binding.substr(0, dot)));
    }
    const OperationInfo* op = type->operation(binding.substr(dot + 1));
    if (op == nullptr) {
      fail(p, "component " + type->name + " has no operation " + in_quotes(binding.substr(dot + 1)));
    }
    return op;
  }

  void read_components(element e, std::size_t id, const Place& at) {
    const object components = as_object(e, at / "components", "an object of components by name");
    for_each_member(components, at, "component", [&](std::string_view name, element fields) {
      const ComponentType* type = types_.find(name);
      if (type == nullptr) {
        fail(at, "unknown component " + in_quotes(name));
      }
      // Starts a new part instead of extending `at`, so messages read "component MainView: field
      // ..." without "components" in front.
      const Place in{at.path, "component " + type->name + ": "};
      ComponentForm c;
      c.type = type->name;
      c.attach = type->attach;
      for_each_member(as_object(fields, in, "an object of field values"), in, "field", [&](std::string_view field, element v) {
        const FieldInfo* info = type->field(field);
        if (info == nullptr) {
          fail(in, "unknown field " + in_quotes(field));
        }
        c.fields.push_back(read_field(*info, v, in / ("field " + info->name)));
      });
      // Runs after the given fields are read, since one left out can be noticed only at the end.
      // The first missing field in the type's order is the one reported.
      for (const FieldInfo& info : type->fields) {
        if (info.required && !given(c, info.name)) {
          fail(in, "field " + info.name + " is required");
        }
      }
      form_.nodes[id].components.push_back(std::move(c));
    });
  }

  static bool given(const ComponentForm& c, std::string_view field) {
    return std::any_of(c.fields.begin(), c.fields.end(), [field](const FieldForm& f) { return f.name == field; });
  }

  // Checks what one field's text shows by itself. References are kept as paths here, because the
  // nodes they name may not have been read yet.
  FieldForm read_field(const FieldInfo& info, element v, const Place& at) const {
    FieldForm f;
    f.name = info.name;
    f.kind = info.kind;
    f.target = info.target;
    // Left empty when the target is not a registered component; the builder then reports the
    // error's own text.
    if (const ComponentType* target = types_.find_type(info.target); target != nullptr) {
      f.target_name = target->name;
    }
    f.set = info.set;
    switch (info.kind) {
      case FieldKind::value:
        // The type of the JSON value decides what is stored. Having matched it, each case can take
        // the value without testing for an error.
        switch (v.type()) {
          case element_type::STRING:
            f.value = std::string(v.get_string().value_unsafe());
            break;
          case element_type::INT64:
          case element_type::UINT64:
          case element_type::DOUBLE:
            // Numbers of the three JSON kinds are stored as double, so 3 and 3.0 reach the setter
            // alike.
            f.value = v.get_double().value_unsafe();
            break;
          case element_type::BOOL:
            f.value = v.get_bool().value_unsafe();
            break;
          default:
            fail(at, "expected a number, a text or true/false");
        }
        break;
      case FieldKind::reference:
        f.paths.push_back(path_text(v, at));
        // A null pointer holds the place, so the check below sees a value of the reference kind.
        // The builder passes the real node instead.
        f.value = static_cast<Node*>(nullptr);
        break;
      case FieldKind::references: {
        array list;
        if (v.get_array().get(list) != simdjson::SUCCESS) {
          fail(at, "expected a list of node paths");
        }
        std::size_t i = 0;
        for (const element item : list) {
          f.paths.push_back(path_text(item, at / ("item " + std::to_string(i++))));
        }
        // One null per path, so the check sees a list of the right length before its nodes are
        // known.
        f.value = std::vector<Node*>(f.paths.size(), nullptr);
        break;
      }
      // Takes nothing from the file's value; `f.value` goes to the check below as it was
      // constructed.
      case FieldKind::readout:
        break;
    }
    // Not every field has a check. Its error knows nothing of the file, so it is thrown again with
    // the place added.
    if (info.check) {
      try {
        info.check(f.value);
      } catch (const LayoutValueError& error) {
        fail(at, error.what());
      }
    }
    return f;
  }

  std::string path_text(element v, const Place& at) const {
    std::string_view s;
    if (v.get_string().get(s) != simdjson::SUCCESS) {
      fail(at, "expected a node path");
    }
    return std::string(s);
  }

  // Follows a path from the top of the file as Node::find does: names first, then child indices.
  std::size_t find(std::string_view path) const {
    std::size_t at = kNoNode;
    while (true) {
      const auto slash = path.find('/');
      const std::string_view part = path.substr(0, slash);
      // Refuses an empty path as well as a leading, trailing or doubled slash.
      if (part.empty()) {
        return kNoNode;
      }
      const std::vector<std::size_t>& candidates = at == kNoNode ? form_.roots : form_.nodes[at].children;
      std::size_t next = kNoNode;
      // Among siblings of the same name the first in file order is taken.
      for (const std::size_t c : candidates) {
        if (form_.nodes[c].name == part) {
          next = c;
          break;
        }
      }
      std::size_t index = 0;
      // Tried after the names, so a child named "1" wins over the child at index 1. Roots can be
      // reached by name only.
      if (next == kNoNode && at != kNoNode) {
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), index);
        // The number must fill the whole part and lie within the list: "1a", "-1" and an index
        // equal to the child count name nothing.
        if (ec == std::errc{} && end == part.data() + part.size() && index < candidates.size()) {
          next = candidates[index];
        }
      }
      // Stops at the first part that fails or after the last part; either way `next` is the
      // answer.
      if (next == kNoNode || slash == std::string_view::npos) {
        return next;
      }
      at = next;
      path = path.substr(slash + 1);
    }
  }

  // The widget a reference field needs, when it needs one; components are checked when built, since a
  // field may take any subclass of its type.
  static const WidgetTypeInfo* missing_widget(std::type_index target, const NodeForm& n) {
    const WidgetTypeInfo* needed = find_widget_type(target);
    if (needed == nullptr ||
        std::any_of(n.widgets.begin(), n.widgets.end(), [&](const WidgetForm& w) { return w.type == needed; })) {
      return nullptr;
    }
    return needed;
  }

  // The components are numbered in a pass of their own, because a button may be bound to a
  // component on a later node, whose index must be set before it is copied. With two components on
  // the first node and one on the second, the indices are 0, 1 and 2, and the count is 3.
  void resolve(bool template_file) {
    std::size_t next = 0;
    for (NodeForm& n : form_.nodes) {
      for (ComponentForm& c : n.components) {
        c.index = next++;
      }
    }
    form_.component_count = next;
    for (NodeForm& n : form_.nodes) {
      for (ComponentForm& c : n.components) {
        for (FieldForm& f : c.fields) {
          const Place in{n.path, "component " + c.type + ": field " + f.name + ": "};
          for (const std::string& path : f.paths) {
            const std::size_t target = find(path);
            if (target == kNoNode) {
              fail(in, "no node at " + in_quotes(path));
            }
            if (const WidgetTypeInfo* widget = missing_widget(f.target, form_.nodes[target]); widget != nullptr) {
              fail(in, "node " + form_.nodes[target].path + " has no " + std::string(widget->name));
            }
            // One index per path and in the same order, so a list reaches the component in the
            // order it was written.
            f.nodes.push_back(target);
          }
        }
      }
      if (n.button && !n.button->binding.empty()) {
        // The operation was checked while reading; what remains is to find a component of that
        // type in this file.
        const std::string_view type = binding_type(n.button->binding);
        const ComponentForm* found = first_component(type);
        if (found == nullptr) {
          fail(Place{n.path, "button: "},
               "no component " + std::string(type) + " in the " + (template_file ? "template" : "scene"));
        }
        n.button->target = found->index;
      }
    }
  }

  // Walks nodes in tree order and their components in file order, so with several of one type the
  // choice is fixed by the file. The pointer leads into the form and is used at once for its
  // index.
  const ComponentForm* first_component(std::string_view type) const {
    for (const NodeForm& n : form_.nodes) {
      for (const ComponentForm& c : n.components) {
        if (c.type == type) {
          return &c;
        }
      }
    }
    return nullptr;
  }

  const ComponentTypes& types_;
  LayoutForm form_;
};

}  // namespace

// The reader lives for this one call, and the form it returns holds its own copies of the file's
// texts.
LayoutForm read_layout_form(const std::string& file, bool template_file, const ComponentTypes& types) {
  return Reader(file, types).read(template_file);
}

}  // namespace engine
