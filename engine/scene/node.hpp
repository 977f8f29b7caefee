// A node of the scene tree: a name, an active flag, ordered children (sibling order is draw order, the
// last child on top), a local position, scale and size in design units (origin at the parent's centre,
// y up) and the components attached to it. Nodes are shared-owned so tweens can hold weak links to them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/component.hpp"
#include "engine/scene/math.hpp"

namespace engine {

class SceneTree;

class Node : public std::enable_shared_from_this<Node> {
 public:
  static std::shared_ptr<Node> create(std::string name);
  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  const std::string& name() const { return name_; }
  /// The node's own active flag.
  bool active_self() const { return active_; }
  /// The node and all its ancestors are active.
  bool active_in_hierarchy() const;
  /// Changes the own flag; components that become active for the first time are awoken at once.
  void set_active(bool active);

  Node* parent() const { return parent_; }
  const std::vector<std::shared_ptr<Node>>& children() const { return children_; }
  /// Appends `child` as the last child (detaching it from a former parent).
  Node& add_child(std::shared_ptr<Node> child);
  /// Creates a child with the given name as the last child.
  Node& add_child(std::string name);
  /// The first direct child with that name, or nullptr.
  Node* child(std::string_view name) const;
  /// Follows a path of child names or indices separated by '/', e.g. "Content/0/Country".
  Node* find(std::string_view path);
  /// Path of names from the root of the tree, e.g. "Canvas/Pages/MainView".
  std::string path() const;

  int sibling_index() const;
  /// Moves the node among its siblings; the index is clamped to the valid range.
  void set_sibling_index(int index);
  void set_as_last_sibling();

  Vec3 position() const;
  void set_position(Vec3 position);
  /// Moves the local position by a displacement kept in double precision, so that moves which add up
  /// over many frames end on exact values.
  void translate(double dx, double dy, double dz);
  Vec3 scale() const { return scale_; }
  void set_scale(Vec3 scale);
  /// Size of the node's rectangle in design units (centred on its position); hit tests and pictures use it.
  Vec2 size() const { return size_; }
  void set_size(Vec2 size);

  template <class T, class... Args>
  T& add_component(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *owned;
    owned->kind_ = component_kind<T>;
    attach(std::move(owned));
    return ref;
  }
  template <class T>
  T* get_component() const {
    for (const auto& c : components_) {
      if (auto* typed = component_cast<T>(c.get())) {
        return typed;
      }
    }
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  /// Marks the node and its subtree for destruction at the end of the current frame.
  void destroy();
  bool destroy_requested() const { return destroy_requested_; }
  /// Destroy requests made so far in the process, so that the end of a frame looks for doomed nodes only
  /// after one.
  static std::uint64_t destroys_requested() { return destroys_requested_; }

  /// The tree the node belongs to, or nullptr while it is detached.
  SceneTree* tree() const;

  /// Calls `visit` on this node and every descendant in tree order (parents before children).
  void walk(const std::function<void(Node&)>& visit);

 private:
  friend class SceneTree;
  explicit Node(std::string name) : name_(std::move(name)) {}
  void attach(std::unique_ptr<Component> component);
  void changed() const;
  void awaken_subtree();

  std::string name_;
  bool active_ = true;
  bool destroy_requested_ = false;
  static inline std::uint64_t destroys_requested_ = 0;
  Node* parent_ = nullptr;
  SceneTree* root_tree_ = nullptr;  // set on root nodes only
  std::vector<std::shared_ptr<Node>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  double position_[3] = {0.0, 0.0, 0.0};
  Vec3 scale_{1.0F, 1.0F, 1.0F};
  Vec2 size_{};
};

}  // namespace engine
