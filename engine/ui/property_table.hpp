// What a widget's property table is made of. One row per property gives its name in layout files, its
// getter and setter on the widget, the values a layout may give it, the member of the drawer's record it
// fills and the key under which the automation `get` answer shows it. The layout reader, the builder,
// the drawer's change detection and `get` all walk these rows, so a new property is one row.
//
// A table is typed (`WidgetType<W, Rows...>`), so the drawer fills its record through plain member
// accesses; `info()` gives the same rows behind functions for the readers that go by name.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <variant>
#include <vector>

#include "engine/scene/math.hpp"
#include "engine/scene/node.hpp"
#include "engine/ui/widgets.hpp"

namespace engine {

/// The numbers a number property accepts (both ends included), and how a refusal names them.
struct NumberRange {
  double low = 0.0;
  double high = 0.0;
  std::string_view expected;
};
inline constexpr NumberRange any_number{-std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), "a number"};
inline constexpr NumberRange above_zero{std::numeric_limits<float>::min(), std::numeric_limits<float>::max(),
                                        "a number above 0"};
inline constexpr NumberRange zero_to_one{0.0, 1.0, "a number from 0 to 1"};

/// One value of a choice property and its name in layout files.
template <class E>
struct Choice {
  std::string_view name;
  E value;
};

/// How a property's value is written in a layout file.
enum class ValueKind { text, number, boolean, color, choice };

/// A property value away from its widget; a choice is its index among the property's choices.
using PropertyValue = std::variant<std::string, float, bool, Color, std::size_t>;

/// Where the automation `get` answer shows a property; an empty key for nowhere.
struct Answer {
  std::string_view key;
  /// An empty text answers null (a picture path that was never given).
  bool null_when_empty = false;
};
inline constexpr bool kNullWhenEmpty = true;

/// A row of a table, reached by name: what the layout reader, the builder and `get` use.
struct PropertyInfo {
  std::string_view name;
  ValueKind kind = ValueKind::text;
  NumberRange range = any_number;
  /// The names of a choice property's values, in index order.
  std::vector<std::string_view> choices;
  /// Empty for a row that only the automation interface reads.
  std::function<void(Widget&, const PropertyValue&)> set;
  std::function<PropertyValue(const Widget&)> get;
  Answer answer;
};

/// A widget type reached by name or class.
struct WidgetTypeInfo {
  /// The key of the widget in a layout node ("label").
  std::string_view name;
  /// The widget's name in the automation tree ("Label").
  std::string_view class_name;
  std::type_index type = typeid(void);
  std::function<Widget&(Node&)> attach;
  std::vector<PropertyInfo> properties;

  /// The row a layout may set by this name, or nullptr.
  const PropertyInfo* settable(std::string_view property) const;
  /// The row that `get` shows under this key, or nullptr.
  const PropertyInfo* answering(std::string_view key) const;
};

/// One row: property V of widget W. `Draw` is the drawer's record member it fills (`V Record::*`-like),
/// or std::nullptr_t when the property decides no pixels of its own.
template <class W, class V, class Get, class Draw = std::nullptr_t>
struct Property {
  std::string_view name;
  Get get;
  /// Null for a row that only the automation interface reads.
  void (W::*set)(V) = nullptr;
  NumberRange range = any_number;
  std::span<const Choice<V>> choices;
  Answer answer;
  Draw draw{};

  /// The same row, filling `member` of the drawer's record.
  template <class Member>
  constexpr Property<W, V, Get, Member> draws(Member member) const {
    return {name, get, set, range, choices, answer, member};
  }
  /// The same row, shown by `get` under `key`.
  constexpr Property answers(std::string_view key, bool null_when_empty = false) const {
    Property p = *this;
    p.answer = {key, null_when_empty};
    return p;
  }
};

namespace property_detail {

template <class V>
constexpr ValueKind kind_of() {
  if constexpr (std::is_same_v<V, std::string>) {
    return ValueKind::text;
  } else if constexpr (std::is_same_v<V, float>) {
    return ValueKind::number;
  } else if constexpr (std::is_same_v<V, bool>) {
    return ValueKind::boolean;
  } else if constexpr (std::is_same_v<V, Color>) {
    return ValueKind::color;
  } else {
    static_assert(std::is_enum_v<V>, "a widget property is a text, a float, a bool, a Color or an enum");
    return ValueKind::choice;
  }
}

template <class Member>
struct member_class;
template <class C, class M>
struct member_class<M C::*> {
  using type = C;
};

}  // namespace property_detail

/// A property a layout may set, with its getter and setter on the widget.
template <class W, class R, class V>
constexpr auto prop(std::string_view name, R (W::*get)() const, void (W::*set)(V)) {
  static_assert(std::is_same_v<std::remove_cvref_t<R>, V>, "getter and setter of a property take the same type");
  static_assert(!std::is_enum_v<V>, "a choice property lists its choices");
  return Property<W, V, R (W::*)() const>{name, get, set, any_number, {}, {}, nullptr};
}
/// A number property that accepts only `range`.
template <class W>
constexpr auto prop(std::string_view name, float (W::*get)() const, void (W::*set)(float), NumberRange range) {
  return Property<W, float, float (W::*)() const>{name, get, set, range, {}, {}, nullptr};
}
/// A choice property: `choices` name its values in layout files.
template <class W, class E, std::size_t N>
constexpr auto prop(std::string_view name, E (W::*get)() const, void (W::*set)(E), const Choice<E> (&choices)[N]) {
  return Property<W, E, E (W::*)() const>{name, get, set, any_number, std::span<const Choice<E>>(choices), {}, nullptr};
}
/// A value that only the automation `get` answer shows, under its name.
template <class W, class R>
constexpr auto readout(std::string_view name, R (W::*get)() const) {
  using V = std::remove_cvref_t<R>;
  return Property<W, V, R (W::*)() const>{name, get, nullptr, any_number, {}, {name, false}, nullptr};
}

/// The table of widget type W: its names and its rows.
template <class W, class... Rows>
struct WidgetType {
  std::string_view name;
  std::string_view class_name;
  std::tuple<Rows...> rows;

  /// Copies every row that draws from the widget into the drawer's record.
  template <class Record>
  void draw_into(const W& widget, Record& record) const {
    std::apply([&](const auto&... row) { (draw_row(row, widget, record), ...); }, rows);
  }

  /// The rows behind functions, for the readers that go by name.
  WidgetTypeInfo info() const {
    WidgetTypeInfo type{name, class_name, typeid(W), [](Node& n) -> Widget& { return n.add_component<W>(); }, {}};
    std::apply([&](const auto&... row) { (type.properties.push_back(row_info(row)), ...); }, rows);
    return type;
  }

 private:
  template <class Row, class Record>
  static void draw_row(const Row& row, const W& widget, Record& record) {
    if constexpr (!std::is_null_pointer_v<decltype(row.draw)>) {
      static_assert(std::is_same_v<typename property_detail::member_class<decltype(row.draw)>::type, Record>,
                    "a widget draws into one record");
      record.*row.draw = (widget.*row.get)();
    }
  }

  template <class V, class Get, class Draw>
  static PropertyInfo row_info(const Property<W, V, Get, Draw>& row) {
    PropertyInfo p;
    p.name = row.name;
    p.kind = property_detail::kind_of<V>();
    p.range = row.range;
    p.answer = row.answer;
    for (const Choice<V>& c : row.choices) {
      p.choices.push_back(c.name);
    }
    const Get get = row.get;
    const std::span<const Choice<V>> choices = row.choices;
    if constexpr (std::is_enum_v<V>) {
      p.get = [get, choices](const Widget& w) -> PropertyValue {
        const V value = (static_cast<const W&>(w).*get)();
        const auto it = std::find_if(choices.begin(), choices.end(), [&](const Choice<V>& c) { return c.value == value; });
        return static_cast<std::size_t>(it - choices.begin());
      };
    } else {
      p.get = [get](const Widget& w) -> PropertyValue { return (static_cast<const W&>(w).*get)(); };
    }
    if (row.set != nullptr) {
      if constexpr (std::is_enum_v<V>) {
        p.set = [set = row.set, choices](Widget& w, const PropertyValue& v) {
          (static_cast<W&>(w).*set)(choices[std::get<std::size_t>(v)].value);
        };
      } else {
        p.set = [set = row.set](Widget& w, const PropertyValue& v) { (static_cast<W&>(w).*set)(std::get<V>(v)); };
      }
    }
    return p;
  }
};

/// A widget type's table: `widget_type<Label>("label", "Label", prop(...), ...)`.
template <class W, class... Rows>
constexpr WidgetType<W, Rows...> widget_type(std::string_view name, std::string_view class_name, Rows... rows) {
  return {name, class_name, std::tuple<Rows...>(rows...)};
}

}  // namespace engine
