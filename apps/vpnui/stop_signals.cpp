/*
 * Records a stop in a process-wide flag and a pipe, so the loop can both test for it and be woken
 * from its wait.
 */
#include "apps/vpnui/stop_signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vpnui {
namespace {

volatile std::sig_atomic_t g_stop = 0;
int g_pipe[2] = {-1, -1};

void on_stop(int) {
  // The handler can interrupt code between a failed call and its errno check, so the value is put
  // back afterwards.
  const int saved = errno;
  g_stop = 1;
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

StopSignals::StopSignals() {
  // Non-blocking, so a burst of signals that fills the pipe cannot hang the handler; the flag is
  // already set by then.
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error(std::string("cannot make the signal pipe: ") + std::strerror(errno));
  }
  struct sigaction stop {};
  stop.sa_handler = on_stop;
  sigemptyset(&stop.sa_mask);
  ::sigaction(SIGINT, &stop, nullptr);
  ::sigaction(SIGTERM, &stop, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

StopSignals::~StopSignals() {
  // Default actions return before the pipe closes, so a late signal cannot make the handler write
  // to a closed descriptor.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(SIGINT, &fallback, nullptr);
  ::sigaction(SIGTERM, &fallback, nullptr);
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

int StopSignals::wait_fd() const { return g_pipe[0]; }

bool StopSignals::stop_requested() const { return g_stop != 0; }

}  // namespace vpnui
