/*
 * Turns checked layout forms into live nodes. The two read functions parse a file into a shared,
 * constant form, and build() walks that form twice: first it creates nodes, widgets and components
 * in tree order, then it sets fields and binds buttons. Positions in the form's node list and
 * file-wide component numbers tie the passes together. Scene building and template instantiation
 * both go through build(), so each call yields fresh nodes, while pictures() only reads the form.
 */
#include "engine/layout/layout.hpp"

#include <string>
#include <utility>

#include "engine/layout/layout_form.hpp"
#include "engine/text/printable.hpp"

namespace engine {
namespace {

// Node names, keys and values in the line come from the file: escaped, so the line stays one line.
std::string message(const std::string& file, const std::string& node_path, const std::string& fault) {
  return escape_controls(node_path.empty() ? file + ": " + fault : file + ": " + node_path + ": " + fault);
}

// References become raw pointers taken from `made`, so every node must have been created first. A
// single reference needs at least one entry in `nodes`, because front() of an empty vector is
// undefined.
LayoutValue field_value(const FieldForm& f, const std::vector<std::shared_ptr<Node>>& made) {
  switch (f.kind) {
    case FieldKind::reference:
      return made[f.nodes.front()].get();
    case FieldKind::references: {
      std::vector<Node*> nodes;
      nodes.reserve(f.nodes.size());
      for (const std::size_t id : f.nodes) {
        nodes.push_back(made[id].get());
      }
      return nodes;
    }
    case FieldKind::value:
    case FieldKind::readout:
      break;
  }
  return f.value;
}

}  // namespace

// The base class is initialised first, so message() reads the three strings before the members
// move them away.
LayoutError::LayoutError(std::string file, std::string node_path, std::string fault)
    : std::runtime_error(message(file, node_path, fault)),
      file_(std::move(file)),
      node_path_(std::move(node_path)),
      fault_(std::move(fault)) {}

Layout Layout::read_scene(const std::filesystem::path& file, const ComponentTypes& types) {
  return Layout(std::make_shared<const LayoutForm>(read_layout_form(file.string(), false, types)));
}

Layout Layout::read_template(const std::filesystem::path& file, const ComponentTypes& types) {
  return Layout(std::make_shared<const LayoutForm>(read_layout_form(file.string(), true, types)));
}

// `made` runs parallel to form.nodes: the node with id 3 is made[3]. It also keeps each new node
// alive until the roots are handed back.
std::vector<std::shared_ptr<Node>> Layout::build() const {
  const LayoutForm& form = *form_;
  std::vector<std::shared_ptr<Node>> made;
  made.reserve(form.nodes.size());
  std::vector<Component*> components(form.component_count, nullptr);
  for (const NodeForm& n : form.nodes) {
    auto node = Node::create(n.name);
    node->set_active(n.active);
    if (n.position) {
      node->set_position(*n.position);
    }
    if (n.scale) {
      node->set_scale(*n.scale);
    }
    if (n.size) {
      node->set_size(*n.size);
    }
    for (const WidgetForm& w : n.widgets) {
      Widget& widget = w.type->attach(*node);
      for (const auto& [property, value] : w.values) {
        property->set(widget, value);
      }
    }
    for (const ComponentForm& c : n.components) {
      // The index counts components over the whole file, so the second pass and button bindings
      // can find one without knowing its node.
      components[c.index] = &c.attach(*node);
    }
    // Parents precede children in the form, so made[n.parent] is already filled. This must come
    // before the move below, which empties `node`.
    if (n.parent != kNoNode) {
      made[n.parent]->add_child(node);
    }
    made.push_back(std::move(node));
  }

  // Fields and bindings come once every node exists, so that references may point anywhere in the file.
  for (std::size_t id = 0; id < form.nodes.size(); ++id) {
    const NodeForm& n = form.nodes[id];
    for (const ComponentForm& c : n.components) {
      for (const FieldForm& f : c.fields) {
        const auto fault = [&](const std::string& what) {
          return LayoutError(form.file, n.path, "component " + c.type + ": field " + f.name + ": " + what);
        };
        try {
          f.set(*components[c.index], field_value(f, made));
        } catch (const MissingComponentError& error) {
          // With a target name the message reads like "node Canvas/List has no ListView"; without
          // one the error's own text is used.
          throw fault(f.target_name.empty() ? error.what() : "node " + error.node_path() + " has no " + f.target_name);
        } catch (const LayoutValueError& error) {
          throw fault(error.what());
        }
      }
    }
    if (n.button && !n.button->binding.empty()) {
      Component* target = components[n.button->target];
      // The action holds a raw component pointer, so it checks that the owning node still lives. A
      // weak pointer keeps the button from prolonging that node's life.
      const std::weak_ptr<Node> owner = target->node().weak_from_this();
      // Copied, since the form may be released long before the button is pressed.
      auto invoke = n.button->invoke;
      // An argument left out reaches the operation as 0, while set_action still receives the empty
      // optional.
      const std::int32_t argument = n.button->argument.value_or(0);
      made[id]->get_component<Button>()->set_action(n.button->binding, n.button->argument,
                                                    [owner, target, invoke = std::move(invoke), argument] {
                                                      if (!owner.expired()) {
                                                        invoke(*target, argument);
                                                      }
                                                    });
    }
  }

  std::vector<std::shared_ptr<Node>> roots;
  roots.reserve(form.roots.size());
  for (const std::size_t id : form.roots) {
    roots.push_back(made[id]);
  }
  return roots;
}

void Layout::build_scene(SceneTree& tree) const {
  // build() finishes before the first add_root, so a throw there leaves the tree untouched.
  for (auto& root : build()) {
    tree.add_root(std::move(root));
  }
}

// Only the first root is returned, and the form must have one.
std::shared_ptr<Node> Layout::instantiate() const { return build().front(); }

std::vector<std::string> Layout::pictures() const {
  std::vector<std::string> named;
  for (const NodeForm& node : form_->nodes) {
    for (const WidgetForm& widget : node.widgets) {
      if (widget.type->type != typeid(Image)) {
        continue;
      }
      for (const auto& [property, value] : widget.values) {
        // The type is checked first because std::get throws on another alternative. A picture
        // named by two images is listed twice.
        if (property->name == "picture" && std::holds_alternative<std::string>(value)) {
          named.push_back(std::get<std::string>(value));
        }
      }
    }
  }
  return named;
}

void load_layout(const std::filesystem::path& file, const ComponentTypes& types, SceneTree& tree) {
  // The temporary layout ends with this statement, so every call reads the file again.
  Layout::read_scene(file, types).build_scene(tree);
}

}  // namespace engine
