// libFuzzer target for the settings reader: any text gives settings or a SettingsError whose message is one
// line naming the file (no line end, no other control character), never another exception or a crash.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "src/app/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const DeploymentSettings settings = parse_deployment_settings(text, "settings.json", "/etc/vpnui");
    if (settings.catalogue_body.empty() || settings.map_zoom < 0 || settings.map_zoom > kMaxMapZoom) {
      __builtin_trap();
    }
  } catch (const SettingsError& e) {
    const std::string message = e.what();
    const bool one_line = message.rfind("settings.json: ", 0) == 0 &&
                          std::none_of(message.begin(), message.end(), [](char c) {
                            return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
                          });
    if (!one_line) {
      __builtin_trap();
    }
  }
  return 0;
}
