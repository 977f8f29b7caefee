// The channels the automation interface is served on: JSON lines both ways over the program's stdin and
// stdout (`--automation stdio`), or over a unix socket that takes one client at a time (`unix:PATH`).
// Both are read without blocking from the main loop, which waits on their descriptors.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// What one read gave.
struct Received {
  /// Complete request lines, without their line ends, in arrival order.
  std::vector<std::string> lines;
  /// A new client took over since the last read: answers still owed to the one before are dropped.
  bool new_client = false;
};

class AutomationTransport {
 public:
  virtual ~AutomationTransport() = default;
  /// Descriptors that become readable when a request or a client may be waiting.
  virtual std::vector<int> wait_fds() const = 0;
  /// Takes what has arrived, without blocking.
  virtual Received receive() = 0;
  /// Sends one answer line (the line end is added); dropped when no one listens any more.
  virtual void send(std::string_view line) = 0;
  /// True once the driver has gone for good (stdin reached its end); the program then ends.
  virtual bool finished() const = 0;
};

/// Reads stdin and owns stdout. A last line without a line end counts when stdin ends.
std::unique_ptr<AutomationTransport> make_stdio_transport();

/// Listens on a new unix socket at `path` that only this user may connect to (a stale socket file there is
/// replaced; any other file is an error). The socket file is removed when the transport goes. Throws
/// std::runtime_error with one line naming the path and the fault.
std::unique_ptr<AutomationTransport> make_unix_socket_transport(const std::filesystem::path& path);

}  // namespace platform
