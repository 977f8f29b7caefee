/*
 * Decides from two environment variables whether a session bus is within reach and, if not, names
 * an address that stands for none. A non-empty address is taken at its word, without a connection
 * attempt; the socket in the runtime folder is looked for only when there is none.
 */
#include "platform/process/session_bus.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform {
namespace {

constexpr const char* kAddressVariable = "DBUS_SESSION_BUS_ADDRESS";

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
  // With an error_code, a path that cannot be examined gives false, not an exception.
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
  set_for_this_process(kAddressVariable, kNoSessionBusAddress);
  return true;
}

}  // namespace platform
