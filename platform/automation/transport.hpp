// The channels the automation interface is served on: JSON lines both ways over the program's stdin and
// stdout (`--automation stdio`), or over a unix socket that takes one client at a time (`unix:PATH`).
// Both are read and written without blocking from the main loop, which waits on their descriptors: answers
// wait in a bounded buffer until the driver takes them, so a driver that stops reading never holds up the
// loop. A request line longer than kMaxRequestLine is dropped as it comes and reported as an empty line.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/automation/line_splitter.hpp"

namespace platform {

/// What one read gave.
struct Received {
  /// Complete request lines, without their line ends, in arrival order.
  std::vector<RequestLine> lines;
  /// A new client took over since the last read: answers still owed to the one before are dropped.
  bool new_client = false;
};

/// The most answer bytes that may wait for one driver; a socket client that lets more pile up is disconnected,
/// a stdio driver that does counts as gone.
inline constexpr std::size_t kMaxWaitingAnswers = std::size_t{16} << 20;
/// How long a stdio driver may leave answers waiting without taking a byte before it counts as gone.
inline constexpr std::chrono::seconds kStdioStallLimit{5};

class AutomationTransport {
 public:
  virtual ~AutomationTransport() = default;
  /// Descriptors that become readable when a request or a client may be waiting.
  virtual std::vector<int> wait_fds() const = 0;
  /// Takes what has arrived and sends what waiting answers the driver has room for, without blocking.
  virtual Received receive() = 0;
  /// Queues one answer line (the line end is added) and sends what fits now; dropped when no one listens.
  virtual void send(std::string_view line) = 0;
  /// Answers are waiting for room: the loop should come back soon to send them (room does not wake its
  /// wait).
  virtual bool sending() const = 0;
  /// True once the driver has gone for good (stdin reached its end, stdout closed or stalled); the program
  /// then ends.
  virtual bool finished() const = 0;
};

/// Reads stdin and owns stdout. A last line without a line end counts when stdin ends.
std::unique_ptr<AutomationTransport> make_stdio_transport();

/// Listens on a new unix socket at `path` that only this user may connect to. A socket file there that no
/// program answers on (left by a run that crashed) is replaced; a live one, or any other file, is an
/// error. The socket file is removed when the transport goes. Throws std::runtime_error with one line
/// naming the path and the fault.
std::unique_ptr<AutomationTransport> make_unix_socket_transport(const std::filesystem::path& path);

}  // namespace platform
