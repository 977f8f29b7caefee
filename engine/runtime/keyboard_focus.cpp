/*
 * Finds the buttons a tap could reach and moves a single keyboard focus among them. Each step
 * gathers the list afresh by walking the scene and probing it with hit tests, so covering counts
 * just as it does for a pointer. The focus is a weak link to the node plus a raw button pointer,
 * replaced together.
 */
#include "engine/runtime/keyboard_focus.hpp"

#include <algorithm>
#include <functional>

#include "engine/scene/node.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/ui/clip.hpp"
#include "engine/ui/hit_test.hpp"
#include "engine/ui/widgets.hpp"

namespace engine {
namespace {

// Only the centre of the visible part is probed, so a button covered there is left out even if its
// edges show.
bool reachable(const SceneTree& tree, Button& button) {
  const std::optional<WorldRect> seen = visible_rect(button.node());
  return seen && hit_test(tree, seen->centre) == &button;
}

}  // namespace

std::vector<Button*> reachable_buttons(const SceneTree& tree) {
  std::vector<Button*> found;
  const std::function<void(Node&)> visit = [&](Node& node) {
    if (!node.active_self() || node.destroy_requested()) {
      return;
    }
    if (Button* button = node.get_component<Button>(); button != nullptr && reachable(tree, *button)) {
      found.push_back(button);
    }
    for (const auto& child : node.children()) {
      visit(*child);
    }
  };
  for (Node* root : tree.roots()) {
    visit(*root);
  }
  return found;
}

// The raw pointer is compared, not followed, until the live node confirms that it still carries
// that button.
Button* KeyboardFocus::focused() const {
  const std::shared_ptr<Node> node = node_.lock();
  return node != nullptr && node->get_component<Button>() == button_ ? button_ : nullptr;
}

void KeyboardFocus::step(const SceneTree& tree, bool forward) {
  const std::vector<Button*> buttons = reachable_buttons(tree);
  if (buttons.empty()) {
    drop();
    return;
  }
  const auto at = std::find(buttons.begin(), buttons.end(), focused());
  const auto count = static_cast<std::ptrdiff_t>(buttons.size());
  std::ptrdiff_t next = 0;
  if (at == buttons.end()) {
    next = forward ? 0 : count - 1;
  } else {
    // Going back adds count - 1 instead of subtracting 1, which keeps the remainder from turning
    // negative: from index 0 of 3, (0 + 2) % 3 gives 2.
    next = ((at - buttons.begin()) + (forward ? 1 : count - 1)) % count;
  }
  focus(buttons[static_cast<std::size_t>(next)]);
}

void KeyboardFocus::settle(const SceneTree& tree) {
  if (Button* button = focused(); button == nullptr || !reachable(tree, *button)) {
    drop();
  }
}

void KeyboardFocus::drop() { focus(nullptr); }

void KeyboardFocus::focus(Button* button) {
  if (Button* old = focused(); old != nullptr && old != button) {
    old->set_focused(false);
  }
  button_ = button;
  node_ = button == nullptr ? std::weak_ptr<Node>{} : button->node().weak_from_this();
  if (button != nullptr) {
    button->set_focused(true);
  }
}

}  // namespace engine
