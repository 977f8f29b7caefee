// The loopback demo services in a process of their own, so that the program's process holds only what a
// deployment's holds: the services' libraries (the HTTP server's, OpenSSL's), their threads and their heap
// live in a child, which answers once with its endpoints or its fault (demo_wire.hpp) and then follows the
// tunnel the program tells it of, until its channel (a pair of connected Unix sockets) ends. The program
// waits for the child to take each tunnel change, so that a geolocation answer asked for after it follows it.
//
// The child is this program run again (platform/process/self_child.hpp), from its main thread. Its own
// command line is the bare program. A fork without exec would share the program's memory with the child
// while both start: measured, that made the first frame later by a few milliseconds, while a process of its
// own doing the same work costs the program nothing but the spawn.
//
// The child runs at a lower priority than the program, whose own start it would otherwise compete with for
// the CPU; it ignores SIGINT (a terminal's ^C reaches the whole group, and the program ends the child
// through the channel once it has stopped); it stops its services at the end of its channel, and leaves by
// _exit, so that no atexit handler or static destructor runs in it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/demo/demo_module.hpp"

namespace platform {

/// The child as the program holds it: its pid and its end of the channel (demo_process.cpp).
class DemoChild;

/// Starts the services, in the child: their endpoints, or a std::runtime_error with one line.
using DemoServicesStart = std::function<std::unique_ptr<DemoEndpoints>()>;

/// Names the child's channel (descriptor 3) in its environment; set for the child alone.
inline constexpr const char* kDemoChannelVariable = "VPNUI_DEMO_SERVICES_CHANNEL";

/// In the services' process (its environment names the channel): starts the services with `start`,
/// answers and follows the tunnel, and never returns. Elsewhere returns at once. Throws std::runtime_error
/// with one line when the variable is set but names no channel from this process's parent. Call it first
/// thing, before the program starts any thread or reads anything.
void serve_demo_services_if_asked(const DemoServicesStart& start);

/// A child process that starts the demo services, until its answer is taken.
class DemoProcess {
 public:
  /// Runs this program again as the services' process, with `args` as its arguments, from a thread that
  /// lasts as long as the services. Throws std::runtime_error with one line when it cannot be started.
  explicit DemoProcess(const std::vector<std::string>& args = {});
  /// Ends the child when its answer was not taken, as the services' end does (below).
  ~DemoProcess();
  DemoProcess(const DemoProcess&) = delete;
  DemoProcess& operator=(const DemoProcess&) = delete;

  /// Waits at most `limit` for the child's answer: the running services, which then own the child (their
  /// end closes its channel and waits for it, killing it after a few seconds); or a std::runtime_error
  /// with one line: the child's fault as it sent it, or what was wrong with its answer (none within the
  /// limit, a malformed or cut-short one, an end without one, with how the child ended). Once only.
  std::unique_ptr<DemoEndpoints> take_endpoints(std::chrono::milliseconds limit);

  /// The child's process id.
  pid_t pid() const;

 private:
  std::unique_ptr<DemoChild> child_;
};

}  // namespace platform
