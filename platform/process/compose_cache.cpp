/*
 * Chooses a cache folder, makes it fit for private use, and only then names it in XCOMPOSECACHE,
 * so a folder that fails a check is not announced.
 */
#include "platform/process/compose_cache.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/process/child_environment.hpp"
#include "platform/process/user_dirs.hpp"

namespace platform {

std::optional<std::filesystem::path> compose_cache_dir(const char* xdg_cache_home, const char* home) {
  if (std::optional<std::filesystem::path> cache = xdg_base_dir(xdg_cache_home, home, ".cache")) {
    return *cache / "vpnui" / "compose";
  }
  return std::nullopt;
}

bool make_private_dir(const std::filesystem::path& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    return false;
  }
  struct stat made {};
  // create_directories also succeeds on a folder that exists, so kind and owner are checked here.
  if (::stat(dir.c_str(), &made) != 0 || !S_ISDIR(made.st_mode) || made.st_uid != ::geteuid()) {
    return false;
  }
  // Only the write bits of group and others go: 0775 becomes 0755. The mask 07777 drops the file
  // type bits, which chmod does not take.
  if ((made.st_mode & (S_IWGRP | S_IWOTH)) != 0 && ::chmod(dir.c_str(), made.st_mode & ~(S_IWGRP | S_IWOTH) & 07777) != 0) {
    return false;
  }
  return true;
}

std::optional<std::filesystem::path> cache_compose_table() {
  if (std::getenv("XCOMPOSECACHE") != nullptr || ::geteuid() == 0) {
    return std::nullopt;
  }
  const std::optional<std::filesystem::path> dir = compose_cache_dir(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
  if (!dir || !make_private_dir(*dir)) {
    return std::nullopt;
  }
  set_for_this_process("XCOMPOSECACHE", dir->c_str());
  return dir;
}

}  // namespace platform
