// The D-Bus session bus as a window meets it. SDL's video set-up asks libdbus for the session bus (input
// methods, the screensaver); with none to reach, libdbus forks and execs dbus-launch to start one, which
// costs start-up time and would hold none of the services asked for. A process without a session bus
// therefore names an address libdbus refuses at once, and hands its children the environment it was given.
#pragma once

#include <optional>
#include <string>

#include "platform/process/child_environment.hpp"

namespace platform {

/// What the environment tells of the session bus: DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR.
struct SessionBusEnvironment {
  std::optional<std::string> address;
  std::optional<std::string> runtime_dir;
};

/// The address that stands for "no session bus": an unknown transport, which libdbus refuses without
/// launching anything.
inline constexpr const char* kNoSessionBusAddress = "disabled:";

/// True when a session bus can be reached without launching one: an address is named (an empty one counts
/// as none), or $XDG_RUNTIME_DIR/bus is a socket.
bool has_session_bus(const SessionBusEnvironment& environment);

/// The process's own SessionBusEnvironment.
SessionBusEnvironment session_bus_environment();

/// Names kNoSessionBusAddress as the session bus when the process has none, for this process only (a child
/// looks for its bus as it would have: child_environment()); returns whether it did. Call it before any
/// thread starts (it changes the environment) and before SDL's video set-up.
bool keep_session_bus_from_launching();

}  // namespace platform
