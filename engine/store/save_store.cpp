/*
 * Typed lookups over one in-memory map of variants. Both setters go through `set`, which updates
 * the map first and then hands the whole of it to the subclass's `persist`, on each call, even for
 * an unchanged value.
 */
#include "engine/store/save_store.hpp"

namespace engine {

std::int32_t SaveStore::get_int(const std::string& key, std::int32_t fallback) const {
  const auto it = values_.find(key);
  if (it == values_.end()) {
    return fallback;
  }
  // `get_if` gives null for the other type, so a stored `true` never reads as 1.
  const auto* value = std::get_if<std::int32_t>(&it->second);
  return value ? *value : fallback;
}

bool SaveStore::get_bool(const std::string& key, bool fallback) const {
  const auto it = values_.find(key);
  if (it == values_.end()) {
    return fallback;
  }
  const auto* value = std::get_if<bool>(&it->second);
  return value ? *value : fallback;
}

void SaveStore::set_int(const std::string& key, std::int32_t value) { set(key, value); }

void SaveStore::set_bool(const std::string& key, bool value) { set(key, value); }

void SaveStore::set(const std::string& key, SaveValue value) {
  values_[key] = value;
  persist(values_);
}

}  // namespace engine
