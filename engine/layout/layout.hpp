// Layouts are data: a JSON file gives a scene's node tree (or a template's subtree), each node's widgets,
// the components attached to it and the values of their public `m_` fields, references to other nodes
// included. The format is described in docs/layouts.md. A file is read and checked once; building from
// it is then plain node creation, as often as wanted.
//
//   tree.register_scene("Splash", [&types](engine::SceneTree& t) { engine::load_layout("assets/layouts/Splash.json", types, t); });
//
// Components are known by the names `types` gives them (see component_types.hpp). Every fault
// (unreadable or malformed file, unknown component, field, widget property or binding, a required
// reference left out, a path that names no node, a value of the wrong type or out of range) is one
// LayoutError whose message is one line: "FILE: NODE/PATH: fault", or "FILE: fault" when no node is
// concerned, e.g. "Main.json: Canvas/Pages/MainView: component MainView: field m_Progress is required".
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/scene/node.hpp"
#include "engine/scene/scene_tree.hpp"

namespace engine {

class ComponentTypes;

/// A layout that cannot be read or built. what() is the whole one-line message.
class LayoutError : public std::runtime_error {
 public:
  LayoutError(std::string file, std::string node_path, std::string fault);
  /// The layout file as it was named to the reader.
  const std::string& file() const { return file_; }
  /// Path of the node concerned from the top of the file ("Canvas/Pages/MainView"); empty for none.
  const std::string& node_path() const { return node_path_; }
  const std::string& fault() const { return fault_; }

 private:
  std::string file_;
  std::string node_path_;
  std::string fault_;
};

struct LayoutForm;

/// A layout file read and checked: the node tree with its widgets, components, field values, resolved
/// references and button bindings. Cheap to copy (the parsed form is shared and never changed).
class Layout {
 public:
  /// Reads a scene file (`{"roots": [...]}`) whose components are those of `types`. Throws LayoutError.
  static Layout read_scene(const std::filesystem::path& file, const ComponentTypes& types);
  /// Reads a template file (one node object, the template's root). Throws LayoutError.
  static Layout read_template(const std::filesystem::path& file, const ComponentTypes& types);

  /// Builds the scene's roots and adds them to `tree` in file order, fields set and buttons bound.
  /// Throws LayoutError (only for a reference to a node that lacks the component a field needs, which
  /// reading cannot see); then nothing has been added.
  void build_scene(SceneTree& tree) const;
  /// Builds a fresh, detached copy of the template's subtree; the caller appends it where it belongs
  /// (its components are awoken then). Throws LayoutError as build_scene does.
  std::shared_ptr<Node> instantiate() const;
  /// The pictures its images name, in tree order: what a first frame of the scene may draw, for a
  /// display to decode ahead.
  std::vector<std::string> pictures() const;

 private:
  explicit Layout(std::shared_ptr<const LayoutForm> form) : form_(std::move(form)) {}
  std::vector<std::shared_ptr<Node>> build() const;

  std::shared_ptr<const LayoutForm> form_;
};

/// A scene builder: reads the scene file and builds it into `tree`. Throws LayoutError.
void load_layout(const std::filesystem::path& file, const ComponentTypes& types, SceneTree& tree);

}  // namespace engine
