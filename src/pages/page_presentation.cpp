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
constexpr float kPopupOvershoot = 0.8F;
constexpr float kPopupRest = 0.75F;
constexpr float kBackdropAlpha = 0.7F;

std::shared_ptr<engine::Node> shared(engine::Node& node) { return node.shared_from_this(); }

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

std::unique_ptr<engine::Tween> fade(engine::Node& root, engine::Image& image, float to, double seconds) {
  return engine::tween::float_to(
      shared(root), [&image] { return image.alpha(); }, [&image](float a) { image.set_alpha(a); }, to, seconds);
}

}  // namespace

void slide_in(engine::Node& root) {
  root.set_active(true);
  root.set_as_last_sibling();
  root.set_position({kSlideDistance, 0.0F, 0.0F});
  engine::Engine::current().tweens().play(engine::tween::move_by(shared(root), {-kSlideDistance, 0.0F, 0.0F}, kSlideSeconds));
}

void slide_out(engine::Node& root) {
  auto self = shared(root);
  engine::Engine::current()
      .tweens()
      .sequence(self)
      .append(engine::tween::move_by(self, {kSlideDistance, 0.0F, 0.0F}, kSlideSeconds))
      .append_callback([&root] { closing_step(root); });
}

void closing_step(engine::Node& root) {
  root.set_active(false);
  if (const engine::Node* parent = root.parent(); parent != nullptr) {
    root.set_sibling_index(static_cast<int>(parent->children().size()) - 2);
  }
}

void popup_open(engine::Node& root) {
  engine::Node& dialog = dialog_of(root);
  engine::Image& backdrop = backdrop_of(root);
  root.set_active(true);
  root.set_as_last_sibling();
  dialog.set_scale({0.0F, 0.0F, 0.0F});
  auto& tweens = engine::Engine::current().tweens();
  tweens.play(fade(root, backdrop, 0.0F, 0.0));
  auto panel = shared(dialog);
  tweens.sequence(panel)
      .append(engine::tween::scale_to(panel, {kPopupOvershoot, kPopupOvershoot, kPopupOvershoot}, kPopupScaleSeconds))
      .append(engine::tween::scale_to(panel, {kPopupRest, kPopupRest, kPopupRest}, kPopupSettleSeconds));
  tweens.play(fade(root, backdrop, kBackdropAlpha, kBackdropSeconds));
}

void popup_close(engine::Node& root) {
  engine::Node& dialog = dialog_of(root);
  engine::Image& backdrop = backdrop_of(root);
  auto& tweens = engine::Engine::current().tweens();
  auto panel = shared(dialog);
  tweens.sequence(panel)
      .append(engine::tween::scale_to(panel, {0.0F, 0.0F, 0.0F}, kPopupScaleSeconds))
      .append_callback([&root] { closing_step(root); });
  tweens.play(fade(root, backdrop, 0.0F, kBackdropSeconds));
}

bool back_pressed_on_top(const engine::Component& page) {
  if (!engine::Engine::current().back_released()) {
    return false;
  }
  const engine::Node& root = page.node();
  const engine::Node* parent = root.parent();
  return parent != nullptr && root.sibling_index() + 1 == static_cast<int>(parent->children().size());
}

}  // namespace pages
