/*
 * Keeps readouts by path: adding under a path already present replaces its writer, and lookup
 * needs the exact path.
 */
#include "platform/automation/readouts.hpp"

namespace platform {

void Readouts::add(std::string path, Write write) { by_path_.insert_or_assign(std::move(path), std::move(write)); }

const Readouts::Write* Readouts::find(std::string_view path) const {
  const auto it = by_path_.find(path);
  return it == by_path_.end() ? nullptr : &it->second;
}

}  // namespace platform
