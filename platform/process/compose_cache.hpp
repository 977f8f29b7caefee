// A cache folder for the compose table that a window's input method reads. libX11 parses the locale's
// compose table (some 5,700 lines for UTF-8 locales; about 9 ms, half of SDL's X11 set-up) each time SDL
// opens its input method, unless it finds the table parsed before in a cache folder of the user's own:
// ~/.compose-cache when that exists, else the folder XCOMPOSECACHE names. The program names one under the
// user's cache folder, so that each start after the first maps the parsed table instead (well under 1 ms);
// dead keys and compose sequences work as they did. libX11 keeps no such cache for root.
#pragma once

#include <filesystem>
#include <optional>

namespace platform {

/// $XDG_CACHE_HOME/vpnui/compose, else $HOME/.cache/vpnui/compose; only absolute paths count, as the XDG
/// rules say. None without either.
std::optional<std::filesystem::path> compose_cache_dir(const char* xdg_cache_home, const char* home);

/// Makes `dir` and its parents, `dir` itself as libX11 takes a cache folder: owned by this user and
/// written by no one else (it tightens the rights of one that exists). False, with nothing changed beyond
/// the folders made, when that cannot be had.
bool make_private_dir(const std::filesystem::path& dir);

/// Names the program's cache folder as XCOMPOSECACHE for this process (a child sees the environment it
/// would have seen), unless the environment names one already, the process runs as root, there is no
/// folder for it, or it cannot be made; returns the folder named. Call it before any thread starts (it
/// changes the environment) and before SDL's video set-up.
std::optional<std::filesystem::path> cache_compose_table();

}  // namespace platform
