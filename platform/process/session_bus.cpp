#include "platform/process/session_bus.hpp"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

extern char** environ;

namespace platform {
namespace {

constexpr const char* kAddressVariable = "DBUS_SESSION_BUS_ADDRESS";

// Set once, before any thread starts; read by child_environment afterwards.
bool stand_in_set = false;

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string(value);
}

}  // namespace

bool has_session_bus(const SessionBusEnvironment& environment) {
  if (environment.address && !environment.address->empty()) {
    return true;
  }
  if (!environment.runtime_dir || environment.runtime_dir->empty()) {
    return false;
  }
  std::error_code error;
  return std::filesystem::is_socket(std::filesystem::path(*environment.runtime_dir) / "bus", error);
}

SessionBusEnvironment session_bus_environment() {
  return {variable(kAddressVariable), variable("XDG_RUNTIME_DIR")};
}

bool keep_session_bus_from_launching() {
  if (has_session_bus(session_bus_environment())) {
    return false;
  }
  ::setenv(kAddressVariable, kNoSessionBusAddress, 1);
  stand_in_set = true;
  return true;
}

std::vector<char*> child_environment() {
  const std::string stand_in = std::string(kAddressVariable) + "=" + kNoSessionBusAddress;
  std::vector<char*> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (stand_in_set && std::string_view(*entry) == stand_in) {
      continue;
    }
    entries.push_back(*entry);
  }
  entries.push_back(nullptr);
  return entries;
}

}  // namespace platform
