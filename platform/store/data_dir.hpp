// Where vpnui keeps its files when no --data-dir is given: the user's XDG data dir.
#pragma once

#include <filesystem>
#include <optional>

namespace platform {

/// The vpnui data dir for the given values of XDG_DATA_HOME and HOME (either may be null):
/// `<XDG_DATA_HOME>/vpnui` when that is an absolute path, else `<HOME>/.local/share/vpnui` when HOME
/// is an absolute path, else nothing (a relative or empty value counts as unset, as the XDG rules say).
std::optional<std::filesystem::path> data_dir_for(const char* xdg_data_home, const char* home);

/// The vpnui data dir from this process's environment; nothing when neither variable gives one.
std::optional<std::filesystem::path> default_data_dir();

}  // namespace platform
