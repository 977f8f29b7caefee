/*
 * Picks the four asset folders in one decision, trying the installed tree first and the source
 * tree second, and hands back an error text when both lack their layouts.
 */
#include "apps/vpnui/asset_dirs.hpp"

#include <system_error>

namespace vpnui {
namespace fs = std::filesystem;

fs::path installed_asset_root(const fs::path& executable) {
  // Drops the file name, then the folder holding it: /opt/x/bin/vpnui gives /opt/x/share/vpnui.
  return executable.parent_path().parent_path() / "share" / "vpnui";
}

engine::Result<AssetDirs> find_asset_dirs(const fs::path& executable, const fs::path& source_assets,
                                          const fs::path& built_pictures) {
  std::error_code ignored;
  if (!executable.empty()) {
    const fs::path installed = installed_asset_root(executable);
    // Only layouts/ is tested; the other three paths are returned unchecked. The error_code
    // overload makes an unreadable path count as absent instead of throwing.
    if (fs::is_directory(installed / "layouts", ignored)) {
      return AssetDirs{installed / "layouts", installed / "pictures", installed / "demo", installed / "host"};
    }
  }
  if (fs::is_directory(source_assets / "layouts", ignored)) {
    return AssetDirs{source_assets / "layouts", built_pictures, source_assets / "demo", source_assets / "host"};
  }
  const std::string beside =
      executable.empty() ? std::string() : (installed_asset_root(executable) / "layouts").string() + " nor ";
  return engine::failed("assets not found: neither " + beside + (source_assets / "layouts").string() +
                        " is a folder (install the program with cmake --install, or run it from its build tree)");
}

fs::path own_executable() {
  std::error_code failed;
  fs::path self = fs::read_symlink("/proc/self/exe", failed);
  return failed ? fs::path() : self;
}

}  // namespace vpnui
