// The program's two heavy backends, opened when a run needs them rather than loaded before main: the window
// (platform/sdl/window_module.hpp) and the loopback demo services (platform/demo/demo_module.hpp). A
// module lies beside the executable in the build tree and in PREFIX/lib/vpnui beside PREFIX/bin/vpnui once
// installed. Each is opened once, from any thread, and kept for the life of the process.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/demo/demo_module.hpp"
#include "platform/sdl/window_module.hpp"

namespace vpnui {

/// The file of the module named `file_name` for the program at `executable`: beside it when it is there,
/// else in ../lib/vpnui from the executable's folder (the installed place), there or not.
std::filesystem::path module_path(const std::filesystem::path& executable, std::string_view file_name);

/// Opens the window module. Throws std::runtime_error with one line naming the file and the loader's fault
/// when it cannot be opened or lacks its entry (every later call throws the same).
const platform::WindowModule& window_module();

/// Opens the demo services' module; throws as window_module does.
const platform::DemoModule& demo_module();

}  // namespace vpnui
