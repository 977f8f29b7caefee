// The loopback demo services in a process of their own, so that the program's process holds only what a
// deployment's holds: the services' libraries (the HTTP server's, OpenSSL's), their threads and their heap
// live in a child, which answers once with its endpoints or its fault (demo_wire.hpp) and then follows the
// tunnel the program tells it of, until its channel (a pair of connected Unix sockets) ends.
//
// The child is made by fork() without exec: it needs no new program loaded and relocated, and no marker on
// the command line or in the environment that a user's own environment could also hold. A fork copies only
// the thread that calls it, and a lock another thread held would stay held in the child for ever, so it is
// made while the process has a single thread: the program forks before it starts any thread. It forks from
// its main thread, because the kernel's parent-death signal follows the thread that forked, not the process.
//
// The child: stdin and stdout are /dev/null (the automation's lines are the program's), stderr is kept for
// its log lines, and every other descriptor but its channel is closed; it runs at a lower priority than the
// program, whose own start it would otherwise compete with for the CPU; it ignores SIGINT (a terminal's ^C
// reaches the whole group, and the program ends the child through the channel once it has stopped); it is
// killed when the program ends by any means (PR_SET_PDEATHSIG), stops its services at the end of its
// channel, and leaves by _exit, so that the program's atexit handlers and static destructors never run in it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>

#include "platform/demo/demo_module.hpp"

namespace platform {

/// The child as the program holds it: its pid and its end of the channel (demo_process.cpp).
class DemoChild;

/// Starts the services, in the child: their endpoints, or a std::runtime_error with one line.
using DemoServicesStart = std::function<std::unique_ptr<DemoEndpoints>()>;

/// A child process that starts the demo services, until its answer is taken.
class DemoProcess {
 public:
  /// Forks the child, which runs `start` and answers. Only while the calling thread is the process's only
  /// one, and from a thread that lasts as long as the services. Throws std::runtime_error with one line when
  /// no child can be made.
  explicit DemoProcess(const DemoServicesStart& start);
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
