#include "engine/scene/scene_tree.hpp"

#include <algorithm>
#include <stdexcept>

#include "engine/core/guard.hpp"

namespace engine {

SceneTree::~SceneTree() {
  for (auto& root : scene_roots_) {
    destroy_subtree(*root);
  }
  for (auto& root : kept_roots_) {
    destroy_subtree(*root);
  }
}

void SceneTree::register_scene(std::string name, Builder builder) { builders_[std::move(name)] = std::move(builder); }

bool SceneTree::has_scene(std::string_view name) const { return builders_.find(name) != builders_.end(); }

void SceneTree::load_scene(std::string_view name) {
  if (!has_scene(name)) {
    throw std::invalid_argument("unknown scene \"" + std::string(name) + "\"");
  }
  if (in_frame_) {
    pending_load_ = std::string(name);
  } else {
    perform_load(std::string(name));
  }
}

Node& SceneTree::add_root(std::shared_ptr<Node> node) {
  node->root_tree_ = this;
  scene_roots_.push_back(node);
  changed_ = true;
  if (!loading_ && node->active_in_hierarchy()) {
    awaken(*node);
  }
  return *node;
}

Node& SceneTree::add_root(std::string name) { return add_root(Node::create(std::move(name))); }

void SceneTree::keep_across_scenes(Node& root) {
  const auto it = std::find_if(scene_roots_.begin(), scene_roots_.end(), [&](const auto& r) { return r.get() == &root; });
  if (it == scene_roots_.end()) {
    return;
  }
  kept_roots_.push_back(*it);
  scene_roots_.erase(it);
}

std::vector<Node*> SceneTree::roots() const {
  std::vector<Node*> out;
  out.reserve(scene_roots_.size() + kept_roots_.size());
  for (const auto& r : scene_roots_) {
    out.push_back(r.get());
  }
  for (const auto& r : kept_roots_) {
    out.push_back(r.get());
  }
  return out;
}

Node* SceneTree::find_root(std::string_view name) const {
  for (Node* r : roots()) {
    if (r->name() == name && !r->destroy_requested()) {
      return r;
    }
  }
  return nullptr;
}

Node* SceneTree::find(std::string_view path) const {
  const auto slash = path.find('/');
  Node* root = find_root(path.substr(0, slash));
  if (root == nullptr || slash == std::string_view::npos) {
    return root;
  }
  return root->find(path.substr(slash + 1));
}

void SceneTree::awaken(Node& node) {
  node.walk([](Node& n) {
    if (!n.active_in_hierarchy()) {
      return;
    }
    // Indexing, not iterators: an awake may attach further components to its own node.
    for (std::size_t i = 0; i < n.components_.size(); ++i) {
      Component* c = n.components_[i].get();
      if (!c->awoken_) {
        c->awoken_ = true;
        guarded("awake", [c] { c->awake(); });
      }
    }
  });
}

// Calls `visit` on each component of the shown nodes in tree order until it answers true; answers whether
// one did. A hidden or doomed node hides (dooms) its whole subtree, so the walk never enters one. Nothing
// is copied: `visit` only reads.
template <class Visit>
bool SceneTree::any_shown_component(const Node& node, Visit& visit) {
  if (!node.active_ || node.destroy_requested_) {
    return false;
  }
  for (const auto& c : node.components_) {
    if (visit(c.get())) {
      return true;
    }
  }
  for (const auto& child : node.children_) {
    if (any_shown_component(*child, visit)) {
      return true;
    }
  }
  return false;
}

template <class Visit>
bool SceneTree::any_shown_component(Visit visit) const {
  for (const auto* list : {&scene_roots_, &kept_roots_}) {
    for (const auto& root : *list) {
      if (any_shown_component(*root, visit)) {
        return true;
      }
    }
  }
  return false;
}

std::vector<Component*> SceneTree::active_components() const {
  std::vector<Component*> out;
  any_shown_component([&out](Component* c) {
    out.push_back(c);
    return false;
  });
  return out;
}

void SceneTree::run_frame_steps() {
  std::vector<Component*> components = active_components();
  // Starts may activate further pages whose components then start in the same frame, so the list is
  // taken again only after a round that started something; the bound only protects against a start that
  // keeps activating new components for ever.
  for (int round = 0; round < 16; ++round) {
    bool any = false;
    for (Component* c : components) {
      if (!c->started_ && c->awoken_) {
        c->started_ = true;
        any = true;
        guarded("start", [c] { c->start(); });
      }
    }
    if (!any) {
      break;
    }
    components = active_components();
  }
  for (Component* c : components) {
    // An earlier step this frame may have hidden or destroyed the node.
    if (c->started_ && c->node().active_in_hierarchy() && !c->node().destroy_requested()) {
      guarded("update", [c] { c->update(); });
    }
  }
}

// A start runs only in a frame's steps, so a component waiting for its start needs one: without it an idle loop
// would sleep past a scene load, and the new scene would stand as laid out until something else woke it.
bool SceneTree::wants_frames() const {
  return any_shown_component([](const Component* c) { return (c->awoken() && !c->started()) || c->wants_frames(); });
}

void SceneTree::destroy_subtree(Node& node) {
  node.walk([](Node& n) {
    for (const auto& c : n.components_) {
      if (c->awoken_) {
        guarded("destroy", [&c] { c->on_destroy(); });
      }
    }
  });
}

void SceneTree::take_doomed_children(Node& node, std::vector<std::shared_ptr<Node>>& doomed) {
  auto& kids = node.children_;
  for (auto it = kids.begin(); it != kids.end();) {
    if ((*it)->destroy_requested()) {
      doomed.push_back(std::move(*it));
      it = kids.erase(it);
    } else {
      take_doomed_children(**it, doomed);
      ++it;
    }
  }
}

void SceneTree::apply_pending() {
  const auto prune = [this](std::vector<std::shared_ptr<Node>>& list) {
    for (auto it = list.begin(); it != list.end();) {
      if ((*it)->destroy_requested()) {
        destroy_subtree(**it);
        it = list.erase(it);
        changed_ = true;
      } else {
        ++it;
      }
    }
  };
  std::vector<std::shared_ptr<Node>> doomed;
  // A destroy asked for by an on_destroy below is found at the next end of frame, as before.
  if (Node::destroys_requested() != destroys_seen_) {
    destroys_seen_ = Node::destroys_requested();
    for (const auto* list : {&scene_roots_, &kept_roots_}) {
      for (const auto& root : *list) {
        take_doomed_children(*root, doomed);
      }
    }
  }
  for (auto& node : doomed) {
    destroy_subtree(*node);
    node->parent_ = nullptr;
    changed_ = true;
  }
  prune(scene_roots_);
  prune(kept_roots_);
  if (pending_load_) {
    const std::string name = std::move(*pending_load_);
    pending_load_.reset();
    perform_load(name);
  }
}

void SceneTree::perform_load(const std::string& name) {
  auto old_roots = std::move(scene_roots_);
  scene_roots_.clear();
  for (auto& root : old_roots) {
    destroy_subtree(*root);
    root->root_tree_ = nullptr;
  }
  old_roots.clear();
  scene_name_ = name;
  loading_ = true;
  try {
    builders_.at(name)(*this);
  } catch (...) {
    loading_ = false;
    throw;
  }
  loading_ = false;
  changed_ = true;
  for (Node* root : roots()) {
    awaken(*root);
  }
}

}  // namespace engine
