/*
 * Moves page panels in and out and keeps their sibling order, which decides which page is on top.
 * Opening makes a root the last child; closing ends in closing_step, which hides it and hands the
 * last place to the page below. back_pressed_on_top relies on that order, so a close that skipped
 * the step would leave a hidden page receiving the Back key.
 */
#include "src/pages/page_presentation.hpp"

#include <stdexcept>

#include "engine/runtime/engine.hpp"
#include "engine/scene/node.hpp"
#include "engine/tween/tween.hpp"
#include "engine/ui/widgets.hpp"

namespace pages {
namespace {

constexpr double kPopupScaleSeconds = 0.17;
constexpr double kPopupSettleSeconds = 0.1;
constexpr double kBackdropSeconds = 0.23;
// The panel grows slightly past its resting size and settles back; the resting scale is 0.75, not
// 1.
constexpr float kPopupOvershoot = 0.8F;
constexpr float kPopupRest = 0.75F;
constexpr float kBackdropAlpha = 0.7F;

engine::Node& dialog_of(engine::Node& root) {
  if (root.children().empty()) {
    throw std::logic_error("pop-up page " + root.path() + " has no dialog panel");
  }
  return *root.children().front();
}

engine::Image& backdrop_of(engine::Node& root) {
  auto* image = root.get_component<engine::Image>();
  if (image == nullptr) {
    throw std::logic_error("pop-up page " + root.path() + " has no backdrop picture");
  }
  return *image;
}

}  // namespace

// The page's slides are the only timelines bound to its root, so killing the root's timelines ends the
// running slide and nothing else.
void slide_in(engine::Node& root) {
  auto& tweens = engine::Engine::current().tweens();
  tweens.kill(root);
  root.set_active(true);
  root.set_as_last_sibling();
  root.set_position({kSlideDistance, 0.0F, 0.0F});
  tweens.sequence(root).append(engine::tween::move_by(root, {-kSlideDistance, 0.0F, 0.0F}, kSlideSeconds));
}

void slide_out(engine::Node& root) {
  auto& tweens = engine::Engine::current().tweens();
  tweens.kill(root);
  // The move is relative to where the page stands: stopped halfway in at x = 540, it ends at 1620,
  // still off to the right. slide_in sets the position afresh, so such offsets do not add up.
  tweens.sequence(root)
      .append(engine::tween::move_by(root, {kSlideDistance, 0.0F, 0.0F}, kSlideSeconds))
      .append_callback([&root] { closing_step(root); });
}

void closing_step(engine::Node& root) {
  root.set_active(false);
  if (const engine::Node* parent = root.parent(); parent != nullptr) {
    // The count includes the root itself. With five children the root goes from index 4 to 3, and
    // its neighbour becomes the last child.
    root.set_sibling_index(static_cast<int>(parent->children().size()) - 2);
  }
}

void popup_open(engine::Node& root) {
  // Both lookups come before any change, so a page that lacks either part throws while still
  // untouched.
  engine::Node& dialog = dialog_of(root);
  engine::Image& backdrop = backdrop_of(root);
  root.set_active(true);
  root.set_as_last_sibling();
  dialog.set_scale({0.0F, 0.0F, 0.0F});
  auto& tweens = engine::Engine::current().tweens();
  tweens.play(engine::tween::fade(backdrop, 0.0F, 0.0));
  tweens.sequence(dialog)
      .append(engine::tween::scale_to(dialog, engine::Vec3::all(kPopupOvershoot), kPopupScaleSeconds))
      .append(engine::tween::scale_to(dialog, engine::Vec3::all(kPopupRest), kPopupSettleSeconds));
  tweens.play(engine::tween::fade(backdrop, kBackdropAlpha, kBackdropSeconds));
}

void popup_close(engine::Node& root) {
  engine::Node& dialog = dialog_of(root);
  engine::Image& backdrop = backdrop_of(root);
  auto& tweens = engine::Engine::current().tweens();
  tweens.sequence(dialog)
      .append(engine::tween::scale_to(dialog, engine::Vec3::all(0.0F), kPopupScaleSeconds))
      .append_callback([&root] { closing_step(root); });
  tweens.play(engine::tween::fade(backdrop, 0.0F, kBackdropSeconds));
}

bool back_pressed_on_top(const engine::Component& page) {
  if (!engine::Engine::current().back_released()) {
    return false;
  }
  const engine::Node& root = page.node();
  const engine::Node* parent = root.parent();
  // With five children only index 4 passes; a root without a parent is never topmost.
  return parent != nullptr && root.sibling_index() + 1 == static_cast<int>(parent->children().size());
}

}  // namespace pages
