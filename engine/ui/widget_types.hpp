// The property tables of the widgets, and the widget types as the layout reader, the builder and the
// automation interface find them. A widget's defaults are its members' initial values.
#pragma once

#include <span>
#include <string_view>
#include <typeindex>

#include "engine/ui/canvas.hpp"
#include "engine/ui/map_view.hpp"
#include "engine/ui/property_table.hpp"
#include "engine/ui/scroll_view.hpp"
#include "engine/ui/widgets.hpp"

namespace engine {

inline constexpr Choice<HAlign> kHAligns[] = {{"left", HAlign::left}, {"center", HAlign::center}, {"right", HAlign::right}};
inline constexpr Choice<VAlign> kVAligns[] = {{"top", VAlign::top}, {"middle", VAlign::middle}, {"bottom", VAlign::bottom}};
inline constexpr Choice<FillMethod> kFillMethods[] = {{"none", FillMethod::none},
                                                      {"horizontal", FillMethod::horizontal},
                                                      {"vertical", FillMethod::vertical},
                                                      {"radial", FillMethod::radial}};

inline constexpr auto kLabelType = widget_type<Label>(
    "label", "Label",
    prop("text", &Label::text, &Label::set_text).draws(&TextDraw::text).answers("text"),
    prop("color", &Label::color, &Label::set_color).draws(&TextDraw::color).answers("color"),
    prop("size", &Label::font_size, &Label::set_font_size, above_zero).draws(&TextDraw::font_size),
    prop("align", &Label::h_align, &Label::set_h_align, kHAligns).draws(&TextDraw::h_align),
    prop("valign", &Label::v_align, &Label::set_v_align, kVAligns).draws(&TextDraw::v_align),
    prop("wrap", &Label::wrap, &Label::set_wrap).draws(&TextDraw::wrap),
    prop("bold", &Label::bold, &Label::set_bold).draws(&TextDraw::bold),
    prop("shrink", &Label::shrink, &Label::set_shrink),
    readout("alpha", &Label::alpha));

inline constexpr auto kImageType = widget_type<Image>(
    "image", "Image",
    prop("picture", &Image::picture, &Image::set_picture).draws(&PictureDraw::picture).answers("picture", kNullWhenEmpty),
    prop("color", &Image::color, &Image::set_color).draws(&PictureDraw::tint).answers("color"),
    prop("fill", &Image::fill_method, &Image::set_fill_method, kFillMethods).draws(&PictureDraw::method),
    prop("amount", &Image::fill_amount, &Image::set_fill_amount, zero_to_one).draws(&PictureDraw::fill).answers("fill"),
    prop("blocks_taps", &Image::blocks_taps, &Image::set_blocks_taps),
    prop("solid", &Image::solid, &Image::set_solid),
    prop("rotation", &Image::rotation, &Image::set_rotation).draws(&PictureDraw::angle).answers("rotation"),
    readout("alpha", &Image::alpha));

// A button's "op" and "arg" are a binding to a component operation, which the layout reader resolves
// itself; its other properties are rows as for any widget.
inline constexpr auto kButtonType = widget_type<Button>(
    "button", "Button", prop("pressed", &Button::pressed_picture, &Button::set_pressed_picture));

inline constexpr auto kVerticalLayoutType = widget_type<VerticalLayout>(
    "vertical_layout", "VerticalLayout",
    prop("spacing", &VerticalLayout::spacing, &VerticalLayout::set_spacing),
    prop("padding", &VerticalLayout::padding_top, &VerticalLayout::set_padding_top));

inline constexpr auto kScrollViewType = widget_type<ScrollView>("scroll_view", "ScrollView");

inline constexpr auto kMapType = widget_type<MapView>(
    "map", "MapView", prop("marker", &MapView::marker_picture, &MapView::set_marker_picture));

/// Every widget type, in the order a node's widgets are attached (and `get` looks for a shown value).
std::span<const WidgetTypeInfo> widget_types();
/// The widget type with this layout key ("label"), or nullptr.
const WidgetTypeInfo* find_widget_type(std::string_view name);
/// The widget type of this class, or nullptr.
const WidgetTypeInfo* find_widget_type(std::type_index type);

}  // namespace engine
