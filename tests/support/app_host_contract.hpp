// The app's host contract, read from the same file the program reads, for tests of the channels that take
// one.
#pragma once

#include <filesystem>

#include "engine/host/host_contract.hpp"

namespace test_support {

inline const engine::HostContract& app_host_contract() {
  static const engine::HostContract contract =
      engine::read_host_contract(std::filesystem::path(VPNUI_SOURCE_DIR) / "assets" / "host" / "contract.json").value();
  return contract;
}

}  // namespace test_support
