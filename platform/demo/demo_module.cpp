#include "platform/demo/demo_module.hpp"

#include "platform/demo/demo_services.hpp"

namespace {

std::unique_ptr<platform::DemoEndpoints> start(const std::filesystem::path& catalogue_file) {
  return std::make_unique<platform::DemoServices>(platform::DemoServices::read_catalogue_file(catalogue_file.string()));
}

}  // namespace

extern "C" {
// Found by name (kDemoModuleEntry) when the program opens the module.
extern const platform::DemoModule vpnui_demo_module;
const platform::DemoModule vpnui_demo_module{&start};
}
