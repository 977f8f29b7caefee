/*
 * The path rule is kept apart from the environment: default_data_dir only reads the two variables,
 * and data_dir_for appends "vpnui" to the base that xdg_base_dir yields.
 */
#include "platform/store/data_dir.hpp"

#include <cstdlib>

#include "platform/process/user_dirs.hpp"

namespace platform {

std::optional<std::filesystem::path> data_dir_for(const char* xdg_data_home, const char* home) {
  if (std::optional<std::filesystem::path> base = xdg_base_dir(xdg_data_home, home, ".local/share")) {
    return *base / "vpnui";
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> default_data_dir() {
  return data_dir_for(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

}  // namespace platform
