/*
 * Gathers the widgets' property tables into one list and searches it by layout key or by C++
 * class. The pointers handed out stay valid because the list is a function-local static.
 */
#include "engine/ui/widget_types.hpp"

#include <array>

namespace engine {

std::span<const WidgetTypeInfo> widget_types() {
  // A type left out here is found by neither lookup.
  static const std::array<WidgetTypeInfo, 6> kTypes{kLabelType.info(),           kImageType.info(),
                                                    kButtonType.info(),          kVerticalLayoutType.info(),
                                                    kScrollViewType.info(),      kMapType.info()};
  return kTypes;
}

const WidgetTypeInfo* find_widget_type(std::string_view name) {
  for (const WidgetTypeInfo& type : widget_types()) {
    if (type.name == name) {
      return &type;
    }
  }
  return nullptr;
}

const WidgetTypeInfo* find_widget_type(std::type_index type) {
  for (const WidgetTypeInfo& t : widget_types()) {
    if (t.type == type) {
      return &t;
    }
  }
  return nullptr;
}

}  // namespace engine
