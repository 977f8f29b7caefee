/*
 * Keeps the links, sibling order and change notices of the node tree. Children are owned and
 * parent pointers are raw, so activity and tree membership are worked out by climbing on each
 * call, and the tree pointer is read from the topmost node alone. Setters compare first, then
 * report through changed(), which stays silent for hidden or detached nodes. Awakening is skipped
 * during a scene load, because SceneTree awakens the roots once the builder returns.
 */
#include "engine/scene/node.hpp"

#include <algorithm>
#include <charconv>

#include "engine/scene/scene_tree.hpp"

namespace engine {

std::shared_ptr<Node> Node::create(std::string name) { return std::shared_ptr<Node>(new Node(std::move(name))); }

Node::~Node() = default;

bool Node::active_in_hierarchy() const {
  for (const Node* n = this; n != nullptr; n = n->parent_) {
    if (!n->active_) {
      return false;
    }
  }
  return true;
}

SceneTree* Node::tree() const {
  const Node* n = this;
  while (n->parent_ != nullptr) {
    n = n->parent_;
  }
  return n->root_tree_;
}

void Node::changed() const {
  if (SceneTree* t = tree(); t != nullptr && active_in_hierarchy()) {
    t->mark_changed();
  }
}

void Node::set_active(bool active) {
  if (active_ == active) {
    return;
  }
  // The parent is asked, not this node: after hiding, changed() would find the node inactive and
  // the picture would not be redrawn.
  const bool parent_visible = parent_ == nullptr || parent_->active_in_hierarchy();
  active_ = active;
  SceneTree* t = tree();
  if (t != nullptr && parent_visible) {
    t->mark_changed();
  }
  if (active && t != nullptr && !t->loading() && active_in_hierarchy()) {
    t->awaken(*this);
  }
}

Node& Node::add_child(std::shared_ptr<Node> child) {
  if (child->parent_ != nullptr) {
    auto& siblings = child->parent_->children_;
    siblings.erase(std::find(siblings.begin(), siblings.end(), child));
  }
  child->parent_ = this;
  child->root_tree_ = nullptr;
  children_.push_back(child);
  changed();
  if (SceneTree* t = tree(); t != nullptr && !t->loading() && child->active_in_hierarchy()) {
    t->awaken(*child);
  }
  return *child;
}

Node& Node::add_child(std::string name) { return add_child(Node::create(std::move(name))); }

Node* Node::child(std::string_view name) const {
  for (const auto& c : children_) {
    if (c->name_ == name) {
      return c.get();
    }
  }
  return nullptr;
}

Node* Node::find(std::string_view path) {
  Node* at = this;
  while (!path.empty() && at != nullptr) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    Node* next = at->child(part);
    // A name wins over an index. In "Content/0/Country", "0" becomes the first child only if no
    // child has that name; "2x" is no index, as the whole part must parse.
    if (next == nullptr) {
      std::size_t index = 0;
      const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), index);
      if (ec == std::errc{} && end == part.data() + part.size() && index < at->children_.size()) {
        next = at->children_[index].get();
      }
    }
    at = next;
  }
  return at;
}

std::string Node::path() const {
  std::string out = name_;
  for (const Node* n = parent_; n != nullptr; n = n->parent_) {
    out = n->name_ + "/" + out;
  }
  return out;
}

int Node::sibling_index() const {
  if (parent_ == nullptr) {
    return 0;
  }
  const auto& siblings = parent_->children_;
  for (std::size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i].get() == this) {
      return static_cast<int>(i);
    }
  }
  return 0;
}

void Node::set_sibling_index(int index) {
  if (parent_ == nullptr) {
    return;
  }
  auto& siblings = parent_->children_;
  const int last = static_cast<int>(siblings.size()) - 1;
  const int target = std::clamp(index, 0, last);
  const int current = sibling_index();
  if (target == current) {
    return;
  }
  auto self = siblings[static_cast<std::size_t>(current)];
  // The target is the index after removal: moving A to 2 in A B C D leaves B C D, then gives B C A
  // D.
  siblings.erase(siblings.begin() + current);
  siblings.insert(siblings.begin() + target, std::move(self));
  parent_->changed();
}

void Node::set_as_last_sibling() {
  if (parent_ != nullptr) {
    set_sibling_index(static_cast<int>(parent_->children_.size()) - 1);
  }
}

Vec3 Node::position() const {
  return {static_cast<float>(position_[0]), static_cast<float>(position_[1]), static_cast<float>(position_[2])};
}

void Node::set_position(Vec3 position) {
  // The comparison is in float, so setting the position already reported keeps any finer remainder
  // left by translate().
  if (this->position() != position) {
    position_[0] = position.x;
    position_[1] = position.y;
    position_[2] = position.z;
    changed();
  }
}

void Node::translate(double dx, double dy, double dz) {
  const Vec3 before = position();
  position_[0] += dx;
  position_[1] += dy;
  position_[2] += dz;
  // A step too small to alter the float position is still accumulated, but asks for no redraw.
  if (position() != before) {
    changed();
  }
}

void Node::set_scale(Vec3 scale) {
  if (scale_ != scale) {
    scale_ = scale;
    changed();
  }
}

void Node::set_size(Vec2 size) {
  if (size_ != size) {
    size_ = size;
    changed();
  }
}

void Node::attach(std::unique_ptr<Component> component) {
  component->node_ = this;
  Component& ref = *component;
  components_.push_back(std::move(component));
  if (SceneTree* t = tree(); t != nullptr && !t->loading() && active_in_hierarchy()) {
    // Set before the call, so that an awaken() reached from inside awake() does not run it a
    // second time.
    ref.awoken_ = true;
    ref.awake();
  }
}

void Node::destroy() {
  // SceneTree::apply_pending searches for doomed children only when this counter has moved; the
  // nodes stay in place until then.
  ++destroys_requested_;
  walk([](Node& n) { n.destroy_requested_ = true; });
}

void Node::walk(const std::function<void(Node&)>& visit) {
  // Visiting comes before the copy below, so children the visitor adds to this node are walked
  // too.
  visit(*this);
  // Children are copied so that a visitor may reorder or add siblings without breaking the walk.
  const auto children = children_;
  for (const auto& c : children) {
    c->walk(visit);
  }
}

}  // namespace engine
