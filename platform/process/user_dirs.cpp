/*
 * Picks a base folder from the values passed in, without checking that it exists: an XDG value of
 * cache is relative, so home /home/u with .cache under it gives /home/u/.cache.
 */
#include "platform/process/user_dirs.hpp"

namespace platform {
namespace {

std::optional<std::filesystem::path> absolute(const char* value) {
  if (value == nullptr || *value == '\0') {
    return std::nullopt;
  }
  std::filesystem::path path(value);
  if (!path.is_absolute()) {
    return std::nullopt;
  }
  return path;
}

}  // namespace

std::optional<std::filesystem::path> xdg_base_dir(const char* xdg_value, const char* home, const char* under_home) {
  if (std::optional<std::filesystem::path> base = absolute(xdg_value)) {
    return base;
  }
  if (std::optional<std::filesystem::path> home_dir = absolute(home)) {
    return *home_dir / under_home;
  }
  return std::nullopt;
}

}  // namespace platform
