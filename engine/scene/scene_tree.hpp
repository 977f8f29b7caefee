// The loaded scene and the objects that survive a scene change. Runs the component events in tree order,
// applies destruction and scene loads at the end of a frame (never under a walk), and notes whether
// anything visible changed so that a frame needs drawing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/node.hpp"

namespace engine {

class SceneTree {
 public:
  /// Builds the roots of a scene into the tree (by add_root); components are awoken after it returns.
  using Builder = std::function<void(SceneTree&)>;

  SceneTree() = default;
  ~SceneTree();
  SceneTree(const SceneTree&) = delete;
  SceneTree& operator=(const SceneTree&) = delete;

  void register_scene(std::string name, Builder builder);
  bool has_scene(std::string_view name) const;
  /// Replaces the current scene at the end of the current frame (at once when no frame is running).
  /// Throws std::invalid_argument for an unknown scene name.
  void load_scene(std::string_view name);
  /// Name of the current scene ("" before the first load).
  const std::string& scene_name() const { return scene_name_; }

  /// Adds a root node to the current scene.
  Node& add_root(std::shared_ptr<Node> node);
  Node& add_root(std::string name);
  /// Moves a root of the current scene to the objects that survive scene changes.
  void keep_across_scenes(Node& root);
  /// Roots of the current scene, then the surviving ones.
  std::vector<Node*> roots() const;
  /// The first root with that name, current scene first.
  Node* find_root(std::string_view name) const;
  /// Resolves "Root/child/..." from the roots.
  Node* find(std::string_view path) const;

  /// Runs `start` of every active component that has not started (also those activated by a start),
  /// then the per-frame step of every active component, in tree order.
  void run_frame_steps();
  /// Destroys the nodes marked for destruction, then performs a pending scene load.
  void apply_pending();
  /// True when any component asks for per-frame steps, or an awoken component on a shown node has yet to start.
  bool wants_frames() const;

  void mark_changed() { changed_ = true; }
  /// Whether something visible changed since the last call.
  bool take_changed() {
    const bool c = changed_;
    changed_ = false;
    return c;
  }

  /// Awakes the components of `node`'s subtree that are active in the hierarchy and not awoken yet.
  void awaken(Node& node);
  bool loading() const { return loading_; }
  /// True between begin_frame and end_frame: scene loads wait for the end of the frame.
  void set_in_frame(bool in_frame) { in_frame_ = in_frame; }

 private:
  void perform_load(const std::string& name);
  void destroy_subtree(Node& node);
  std::vector<Component*> active_components() const;
  template <class Visit>
  static bool any_shown_component(const Node& node, Visit& visit);
  template <class Visit>
  bool any_shown_component(Visit visit) const;
  /// Detaches the doomed nodes below `node` into `doomed`, parents before their own doomed children.
  static void take_doomed_children(Node& node, std::vector<std::shared_ptr<Node>>& doomed);

  std::map<std::string, Builder, std::less<>> builders_;
  std::vector<std::shared_ptr<Node>> scene_roots_;
  std::vector<std::shared_ptr<Node>> kept_roots_;
  std::string scene_name_;
  std::optional<std::string> pending_load_;
  bool loading_ = false;
  bool in_frame_ = false;
  bool changed_ = true;
  // Node::destroys_requested() when the tree was last searched for doomed nodes.
  std::uint64_t destroys_seen_ = 0;
};

}  // namespace engine
