// The user's base folders as the XDG base directory rules name them.
#pragma once

#include <filesystem>
#include <optional>

namespace platform {

/// `xdg_value` (the value of XDG_DATA_HOME, XDG_CACHE_HOME, ...) when it is an absolute path, else
/// `<home>/<under_home>` when `home` is an absolute path, else nothing: a relative or empty value counts as
/// unset, as the rules say. Either value may be null.
std::optional<std::filesystem::path> xdg_base_dir(const char* xdg_value, const char* home, const char* under_home);

}  // namespace platform
