// Template parts of component_types.hpp that need the JSON writer.
#pragma once

#include <string>
#include <type_traits>

#include "engine/json/json_writer.hpp"

namespace engine {

// The first matching branch wins, so the order matters: bool is also an integral type and must be
// tested first, or true would be written as 1. A type that fits no branch is written as null.
template <class T>
template <class V>
void Describe<T>::write_value(const V& value, JsonWriter& w) {
  if constexpr (std::is_same_v<V, bool>) {
    w.value(value);
  } else if constexpr (std::is_enum_v<V>) {
    w.value(static_cast<std::int64_t>(value));
  } else if constexpr (std::is_integral_v<V>) {
    w.value(static_cast<std::int64_t>(value));
  } else if constexpr (std::is_floating_point_v<V>) {
    w.value(static_cast<double>(value));
  } else if constexpr (std::is_convertible_v<V, std::string_view>) {
    w.value(std::string_view(value));
  } else {
    w.null();
  }
}

}  // namespace engine
