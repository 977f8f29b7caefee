#include "apps/vpnui/modules.hpp"

#include <dlfcn.h>

#include <stdexcept>
#include <string>
#include <system_error>

#include "apps/vpnui/asset_dirs.hpp"

namespace vpnui {
namespace {

// `what` names the module in errors ("window module").
template <class Entry>
const Entry& open_module(const char* file_name, const char* entry_name, const char* what) {
  const std::filesystem::path path = module_path(own_executable(), file_name);
  // The module itself is bound at once (it is linked with -z now), so an entry point of the program it
  // lacks is this error; the libraries it brings bind their functions on first call, as at a program's
  // start, rather than all of them here.
  void* library = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    throw std::runtime_error(std::string("cannot load the ") + what + " " + path.string() + ": " +
                             (why != nullptr ? why : "unknown"));
  }
  const auto* entry = static_cast<const Entry*>(dlsym(library, entry_name));
  if (entry == nullptr) {
    throw std::runtime_error(std::string("the ") + what + " " + path.string() + " lacks " + entry_name);
  }
  return *entry;
}

}  // namespace

std::filesystem::path module_path(const std::filesystem::path& executable, std::string_view file_name) {
  const std::filesystem::path folder = executable.parent_path();
  const std::filesystem::path beside = folder / file_name;
  std::error_code failed;
  if (std::filesystem::exists(beside, failed)) {
    return beside;
  }
  return (folder / ".." / "lib" / "vpnui" / file_name).lexically_normal();
}

const platform::WindowModule& window_module() {
  // A throwing initialiser is tried again on the next call, which then throws the same fault.
  static const platform::WindowModule& entry =
      open_module<platform::WindowModule>(VPNUI_WINDOW_MODULE, platform::kWindowModuleEntry, "window module");
  return entry;
}

const platform::DemoModule& demo_module() {
  static const platform::DemoModule& entry =
      open_module<platform::DemoModule>(VPNUI_DEMO_MODULE, platform::kDemoModuleEntry, "demo services module");
  return entry;
}

}  // namespace vpnui
