// Behaviour attached to a node: the engine calls `awake` once when the component first becomes active in a
// loaded scene, `start` before its first per-frame step, `update` every frame while its node is active in
// the hierarchy, and `on_destroy` when its node is destroyed.
#pragma once

#include <string_view>
#include <type_traits>

namespace engine {

class Node;
class Engine;

namespace component_detail {
template <class T>
inline constexpr char kind_tag = 0;
}  // namespace component_detail

/// Names a component class by an address of its own: a walk over many nodes tells a class by comparing
/// these, where a cast would search the class hierarchy by name.
using ComponentKind = const void*;
template <class T>
inline constexpr ComponentKind component_kind = &component_detail::kind_tag<std::remove_cv_t<T>>;

class Component {
 public:
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  Node& node() const { return *node_; }
  /// The class the component was made as (by Node::add_component), or nullptr before it is on a node.
  ComponentKind kind() const { return kind_; }

  virtual void awake() {}
  virtual void start() {}
  virtual void update() {}
  virtual void on_destroy() {}
  /// Takes a named message sent to this component's node (a host message); returns false when the
  /// component has no operation of that name.
  virtual bool receive_message(std::string_view /*message*/, std::string_view /*payload*/) { return false; }
  /// True while the component needs its per-frame step run even when nothing else happens (an animation
  /// driven by frames rather than tweens); lets an idle loop sleep otherwise.
  virtual bool wants_frames() const { return false; }

  bool awoken() const { return awoken_; }
  bool started() const { return started_; }

 protected:
  Component() = default;

 private:
  friend class Node;
  friend class SceneTree;
  Node* node_ = nullptr;
  ComponentKind kind_ = nullptr;
  bool awoken_ = false;
  bool started_ = false;
};

/// `component` as a T, or nullptr when it is none: for a final class a compare of kinds, otherwise a cast
/// (a class derived from T is a T too).
template <class T>
T* component_cast(std::conditional_t<std::is_const_v<T>, const Component*, Component*> component) {
  if (component->kind() == component_kind<T>) {
    return static_cast<T*>(component);
  }
  if constexpr (std::is_final_v<T>) {
    if (component->kind() != nullptr) {
      return nullptr;
    }
  }
  return dynamic_cast<T*>(component);
}

}  // namespace engine
