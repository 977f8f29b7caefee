// SIGINT and SIGTERM end the program's loop cleanly: the handler only notes the signal and wakes the
// loop's wait through a pipe. SIGPIPE and SIGXFSZ are ignored, so a reader that goes away or a write past
// the file size limit (`ulimit -f`) is an error value that its writer reports, not death.
#pragma once

namespace vpnui {

class StopSignals {
 public:
  /// Installs the handlers (once per process). Throws std::runtime_error when the pipe cannot be made.
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  /// Readable once a stop signal has arrived.
  int wait_fd() const;
  bool stop_requested() const;
};

}  // namespace vpnui
