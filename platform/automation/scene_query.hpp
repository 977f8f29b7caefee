// What the automation commands `get`, `field`, `tree` and `tap` look up in the live scene tree, and how
// they write it. Paths:
//   "MainView.m_txtVpnState"          the node a component's reference field points at
//   "FeedbackView.m_Star[2]"          element 2 of a list of references
//   "VpnNodeView"                     the node carrying that component (a page root), else a root node by name
//   "VpnNodeView.m_Layout/0/Country"  a child below either of those, by names or sibling indices
// The component of a path is the first one of that class in tree order (current scene, then the roots kept
// across scenes); component classes are known by the names `types` gives them.
#pragma once

#include <optional>
#include <stdexcept>
#include <string_view>

#include "engine/json/json_writer.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/ui/widgets.hpp"
#include "platform/automation/readouts.hpp"

namespace engine {
class ComponentTypes;
}  // namespace engine

namespace platform {

/// A path that names nothing in the tree; what() is the reason, for an ok:false answer.
class QueryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The node a `get` path names. Throws QueryError.
engine::Node& find_node(const engine::SceneTree& tree, const engine::ComponentTypes& types, std::string_view path);

/// Writes the members of a `get` answer for `node`: active, visible, text, color, picture, fill, alpha,
/// rotation, position, scale, sibling, siblings, children, rect, on_screen, and scroll for a scroll view.
void write_node_state(const engine::SceneTree& tree, const engine::Node& node, engine::JsonWriter& out);

/// Writes the value a `field` path names as one JSON value: a readout registered under the whole path,
/// else the value field "Component.m_field" of the first such component. Throws QueryError.
void write_field(const engine::SceneTree& tree, const engine::ComponentTypes& types, std::string_view path,
                 const Readouts& readouts, engine::JsonWriter& out);

/// Writes the members of a `tree` answer: "scene" (the loaded scene's name) and "roots", each node as
/// {"name","active","components":[class names],"children":[nodes]}, a node with a bound button also with
/// "binding" and "argument" (null when none).
void write_tree(const engine::SceneTree& tree, const engine::ComponentTypes& types, engine::JsonWriter& out);

/// The first button bound to `binding` (and to `argument`, when given) on a node shown on screen, topmost
/// first (the draw order reversed), or nullptr.
const engine::Button* find_button(const engine::SceneTree& tree, std::string_view binding,
                                  std::optional<int> argument);

/// The centre of the node's rectangle in design units (its world position), where the last frame's
/// layout arrangement put it and where the next frame's hit test finds it.
engine::Vec2 design_centre(const engine::Node& node);

/// The centre of the part of the node's rectangle that can be seen (after the viewports of the scroll views
/// above it and the screen's edge), in design units; nothing when no part can be seen or the node is hidden.
std::optional<engine::Vec2> on_screen_centre(const engine::Node& node);

}  // namespace platform
