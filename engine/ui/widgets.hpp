// The retained UI toolkit: widgets are components on nodes. A widget draws in its node's rectangle
// (size times the node's world scale, centred on its world position); every property change on a shown
// node marks the frame as changed so that it is drawn again. What layouts, the drawer and the automation
// interface know of each widget's properties is its table in widget_types.hpp.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/scene/component.hpp"
#include "engine/scene/math.hpp"

namespace engine {

/// Base of the widgets: marks the tree changed when a property of a shown node changes.
class Widget : public Component {
 protected:
  void changed() const;
};

enum class HAlign { left, center, right };
enum class VAlign { top, middle, bottom };

/// A text label: UTF-8 text, colour (its alpha is the label's alpha), size in design units, alignment
/// and wrapping inside the node's rectangle.
class Label final : public Widget {
 public:
  const std::string& text() const { return text_; }
  void set_text(std::string text);
  Color color() const { return color_; }
  void set_color(Color color);
  float alpha() const { return color_.a; }
  void set_alpha(float alpha);
  float font_size() const { return font_size_; }
  void set_font_size(float size);
  HAlign h_align() const { return h_align_; }
  void set_h_align(HAlign align);
  VAlign v_align() const { return v_align_; }
  void set_v_align(VAlign align);
  bool wrap() const { return wrap_; }
  void set_wrap(bool wrap);
  bool bold() const { return bold_; }
  void set_bold(bool bold);
  /// Whether a text too large for the node's rectangle is drawn at the largest smaller size that fits
  /// (a translation that runs long); the font size itself stays as set.
  bool shrink() const { return shrink_; }
  void set_shrink(bool shrink);

 private:
  std::string text_;
  Color color_{0.0F, 0.0F, 0.0F, 1.0F};
  float font_size_ = 40.0F;
  HAlign h_align_ = HAlign::center;
  VAlign v_align_ = VAlign::middle;
  bool wrap_ = false;
  bool bold_ = false;
  bool shrink_ = false;
};

/// How an image shows only part of its picture: `fill_amount` 0..1 of it, cut horizontally (from the
/// left), vertically (from the bottom) or radially (clockwise from the top).
enum class FillMethod { none, horizontal, vertical, radial };

/// A picture by resource path ("Texture/UI/NAME"), tinted by a colour whose alpha is the image's alpha.
/// An empty path draws the tint colour as a plain rectangle when `solid` is set, else nothing. The
/// picture may be turned about the rectangle's centre (`rotation`); the turn is a look only: hit tests,
/// layouts and the automation `rect` keep to the unturned rectangle.
class Image final : public Widget {
 public:
  const std::string& picture() const { return picture_; }
  void set_picture(std::string path);
  Color color() const { return color_; }
  void set_color(Color color);
  float alpha() const { return color_.a; }
  void set_alpha(float alpha);
  float fill_amount() const { return fill_amount_; }
  /// Clamped to 0..1.
  void set_fill_amount(float amount);
  FillMethod fill_method() const { return fill_method_; }
  void set_fill_method(FillMethod method);
  /// Whether the image stops a tap from reaching what lies below it.
  bool blocks_taps() const { return blocks_taps_; }
  void set_blocks_taps(bool blocks);
  bool solid() const { return solid_; }
  void set_solid(bool solid);
  /// Degrees the picture is turned anticlockwise as seen on screen, in [0, 360).
  float rotation() const { return rotation_; }
  /// Taken modulo a full turn, so that a turn to 360 that loops starts again from 0.
  void set_rotation(float degrees);

 private:
  std::string picture_;
  Color color_{};
  float fill_amount_ = 1.0F;
  float rotation_ = 0.0F;
  FillMethod fill_method_ = FillMethod::none;
  bool blocks_taps_ = true;
  bool solid_ = false;
};

/// A control that runs its click action when a press and a release both land on it. `binding` names the
/// component operation it is bound to ("MainView.ClickTab") and `argument` the int passed with it. While a
/// finger holds it, the image on its node shows `pressed_picture` when one is given, and the control looks
/// pressed as on a phone: its node scaled to `kPressedScale` and its image darkened by `kPressedShade`. Both
/// come back on release unless something else changed them meanwhile (then what it set stays).
class Button final : public Widget {
 public:
  static constexpr float kPressedScale = 0.97F;
  static constexpr float kPressedShade = 0.88F;

  const std::string& pressed_picture() const { return pressed_picture_; }
  void set_pressed_picture(std::string path);
  bool pressed() const { return pressed_; }
  /// The input dispatch holds or lets go of the control.
  void set_pressed(bool pressed);
  /// Whether the keyboard works on the control (the drawer rings it); the keyboard focus sets it.
  bool focused() const { return focused_; }
  void set_focused(bool focused);
  void set_action(std::string binding, std::optional<int> argument, std::function<void()> action);
  const std::string& binding() const { return binding_; }
  std::optional<int> argument() const { return argument_; }
  void click() const;

 private:
  std::string binding_;
  std::optional<int> argument_;
  std::function<void()> action_;
  std::string pressed_picture_;
  // The image's own picture while the pressed one stands in for it.
  std::string released_picture_;
  // The look before the press, and what the press put in its place.
  Vec3 released_scale_;
  Vec3 pressed_scale_;
  Color released_color_;
  Color pressed_color_;
  bool pressed_ = false;
  bool focused_ = false;
};

/// Stacks its active children from the top of its rectangle downwards, in sibling order, each child's
/// height apart plus `spacing`, centred horizontally.
class VerticalLayout final : public Widget {
 public:
  float spacing() const { return spacing_; }
  void set_spacing(float spacing);
  float padding_top() const { return padding_top_; }
  void set_padding_top(float padding);
  /// Places the children; the engine calls it at the end of each frame.
  void arrange() const;
  /// The height the stacked children take, with the top padding above them and as much again below.
  float extent() const;

 private:
  float spacing_ = 0.0F;
  float padding_top_ = 0.0F;
};

}  // namespace engine
