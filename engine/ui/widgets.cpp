/*
 * Holds the state behind the widgets and turns property changes into redraw requests. A setter
 * that affects the look stores the value through assign and, only if it differed, calls changed,
 * which marks the scene tree. Button swaps its node's scale and its image's colour and picture on
 * press and keeps the former look for release. VerticalLayout measures and places its children
 * from their scaled heights.
 */
#include "engine/ui/widgets.hpp"

#include <algorithm>
#include <cmath>

#include "engine/scene/node.hpp"
#include "engine/scene/scene_tree.hpp"

namespace engine {

// A node outside a tree or inactive through itself or a parent marks nothing, so setters also work
// on widgets not attached yet.
void Widget::changed() const {
  const Node& n = node();
  if (SceneTree* tree = n.tree(); tree != nullptr && n.active_in_hierarchy()) {
    tree->mark_changed();
  }
}

namespace {

// Returns whether the field really changed, so that writing the same value each frame asks for no
// redraw.
template <class T>
bool assign(T& field, T value) {
  if (field == value) {
    return false;
  }
  field = std::move(value);
  return true;
}

}  // namespace

void Label::set_text(std::string text) {
  if (assign(text_, std::move(text))) {
    changed();
  }
}
void Label::set_color(Color color) {
  if (assign(color_, color)) {
    changed();
  }
}
void Label::set_alpha(float alpha) {
  if (assign(color_.a, alpha)) {
    changed();
  }
}
void Label::set_font_size(float size) {
  if (assign(font_size_, size)) {
    changed();
  }
}
void Label::set_h_align(HAlign align) {
  if (assign(h_align_, align)) {
    changed();
  }
}
void Label::set_v_align(VAlign align) {
  if (assign(v_align_, align)) {
    changed();
  }
}
void Label::set_wrap(bool wrap) {
  if (assign(wrap_, wrap)) {
    changed();
  }
}
void Label::set_bold(bool bold) {
  if (assign(bold_, bold)) {
    changed();
  }
}
void Label::set_shrink(bool shrink) {
  if (assign(shrink_, shrink)) {
    changed();
  }
}

void Image::set_picture(std::string path) {
  if (assign(picture_, std::move(path))) {
    changed();
  }
}
void Image::set_color(Color color) {
  if (assign(color_, color)) {
    changed();
  }
}
void Image::set_alpha(float alpha) {
  if (assign(color_.a, alpha)) {
    changed();
  }
}
// Clamping comes before the comparison: 1.5 on a full image becomes 1 and counts as no change.
void Image::set_fill_amount(float amount) {
  if (assign(fill_amount_, std::clamp(amount, 0.0F, 1.0F))) {
    changed();
  }
}
void Image::set_fill_method(FillMethod method) {
  if (assign(fill_method_, method)) {
    changed();
  }
}
void Image::set_blocks_taps(bool blocks) { blocks_taps_ = blocks; }
void Image::set_solid(bool solid) {
  if (assign(solid_, solid)) {
    changed();
  }
}

// fmod keeps the sign of its input, so -90 stays -90 and needs a full turn added to give 270,
// while 725 gives 5 directly.
void Image::set_rotation(float degrees) {
  float turned = std::fmod(degrees, 360.0F);
  if (turned < 0.0F) {
    turned += 360.0F;
  }
  // A tiny negative angle wraps to a float that rounds up to a full turn.
  if (turned >= 360.0F) {
    turned = 0.0F;
  }
  if (assign(rotation_, turned)) {
    changed();
  }
}

void Button::set_action(std::string binding, std::optional<int> argument, std::function<void()> action) {
  binding_ = std::move(binding);
  argument_ = argument;
  action_ = std::move(action);
}

void Button::set_pressed_picture(std::string path) { pressed_picture_ = std::move(path); }

void Button::set_focused(bool focused) {
  if (focused_ != focused) {
    focused_ = focused;
    changed();
  }
}

void Button::set_pressed(bool pressed) {
  // A repeated press must stop here, or the pressed look would be saved as the released one and
  // the scale would shrink again, to 0.97 * 0.97.
  if (pressed_ == pressed) {
    return;
  }
  pressed_ = pressed;
  Node& owner = node();
  Image* image = owner.get_component<Image>();
  if (pressed) {
    released_scale_ = owner.scale();
    // Stored rather than worked out again on release, so the exact comparison there holds unless
    // the scale was altered meanwhile.
    pressed_scale_ = released_scale_ * kPressedScale;
    owner.set_scale(pressed_scale_);
  } else if (owner.scale() == pressed_scale_) {
    owner.set_scale(released_scale_);
  }
  if (image == nullptr) {
    return;
  }
  if (pressed) {
    released_color_ = image->color();
    pressed_color_ = {released_color_.r * kPressedShade, released_color_.g * kPressedShade,
                      released_color_.b * kPressedShade, released_color_.a};
    image->set_color(pressed_color_);
  } else if (image->color() == pressed_color_) {
    image->set_color(released_color_);
  }
  if (pressed_picture_.empty()) {
    return;
  }
  if (pressed) {
    released_picture_ = image->picture();
    image->set_picture(pressed_picture_);
  } else {
    image->set_picture(std::move(released_picture_));
  }
}

void Button::click() const {
  if (action_) {
    action_();
  }
}

void VerticalLayout::set_spacing(float spacing) {
  if (assign(spacing_, spacing)) {
    changed();
  }
}
void VerticalLayout::set_padding_top(float padding) {
  if (assign(padding_top_, padding)) {
    changed();
  }
}

float VerticalLayout::extent() const {
  float used = 2.0F * padding_top_;
  int shown = 0;
  for (const auto& child : node().children()) {
    if (child->active_self() && !child->destroy_requested()) {
      used += child->size().y * child->scale().y;
      ++shown;
    }
  }
  // Gaps lie only between children: three of height 100 with spacing 5 and padding 10 give 20 +
  // 300 + 10 = 330. The max keeps an empty stack from subtracting a gap.
  return used + spacing_ * static_cast<float>(std::max(0, shown - 1));
}

void VerticalLayout::arrange() const {
  const Node& self = node();
  float y = self.size().y / 2.0F - padding_top_;
  for (const auto& child : self.children()) {
    if (!child->active_self() || child->destroy_requested()) {
      // Skips the same children as extent, so the measured height matches the stack.
      continue;
    }
    const float h = child->size().y * child->scale().y;
    // y is the child's top edge, while its position is its centre: in a height of 400 with padding
    // 10, y starts at 190 and a child of 100 sits at 140. Its depth is kept.
    child->set_position({0.0F, y - h / 2.0F, child->position().z});
    y -= h + spacing_;
  }
}

}  // namespace engine
