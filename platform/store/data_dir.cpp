/*
 * Chooses the vpnui data dir from two environment values by looking at the text of the paths
 * alone, so the dir returned may not exist yet.
 */
#include "platform/store/data_dir.hpp"

#include <cstdlib>

namespace platform {

namespace {

std::optional<std::filesystem::path> absolute_or_nothing(const char* value) {
  // getenv returns null for an unset variable, and a path cannot be built from null.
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

std::optional<std::filesystem::path> data_dir_for(const char* xdg_data_home, const char* home) {
  if (auto base = absolute_or_nothing(xdg_data_home)) {
    return *base / "vpnui";
  }
  if (auto base = absolute_or_nothing(home)) {
    return *base / ".local" / "share" / "vpnui";
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> default_data_dir() {
  return data_dir_for(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

}  // namespace platform
