/*
 * Finds a widget's property row by layout name or by answer key, scanning in table order so that
 * the first match wins.
 */
#include "engine/ui/property_table.hpp"

namespace engine {

const PropertyInfo* WidgetTypeInfo::settable(std::string_view property) const {
  for (const PropertyInfo& p : properties) {
    // Rows without a setter are passed over, so a readout's name counts as unknown to a layout.
    if (p.name == property && p.set) {
      return &p;
    }
  }
  return nullptr;
}

const PropertyInfo* WidgetTypeInfo::answering(std::string_view key) const {
  for (const PropertyInfo& p : properties) {
    if (!p.answer.key.empty() && p.answer.key == key) {
      return &p;
    }
  }
  return nullptr;
}

}  // namespace engine
