// Behaviour attached to a node: the engine calls `awake` once when the component first becomes active in a
// loaded scene, `start` before its first per-frame step, `update` every frame while its node is active in
// the hierarchy, and `on_destroy` when its node is destroyed.
#pragma once

#include <string_view>

namespace engine {

class Node;
class Engine;

class Component {
 public:
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  Node& node() const { return *node_; }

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
  bool awoken_ = false;
  bool started_ = false;
};

}  // namespace engine
