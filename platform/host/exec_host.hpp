// The host as a child process (`--host exec:CMD`): CMD runs under /bin/sh -c with its stdin and stdout on pipes
// (stderr shared with ours) and speaks the host protocol, one JSON line per host call on its stdin and one per
// host message (or locale report) on its stdout. Lines that cannot be read are logged and skipped; messages are passed on as
// they are, whatever object they name (the engine's delivery judges them). Blank lines are skipped
// silently. Main thread only.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

#include "engine/host/host_channel.hpp"

namespace platform {

class ExecHost final : public engine::HostChannel {
 public:
  /// How long a call waits for a host that does not read its stdin before the channel gives up on it.
  static constexpr int kDefaultStallMs = 5000;
  /// Longest host line kept; a longer one is logged and dropped.
  static constexpr std::size_t kMaxLine = 1 << 20;
  /// Most bytes one poll reads; the rest waits in the pipe (and a host that keeps writing blocks there).
  static constexpr std::size_t kPollBytes = 256 << 10;

  /// Starts `command`; throws std::runtime_error when it cannot be started. The host gets its own process
  /// group, so signals meant for the front end's terminal do not reach it.
  explicit ExecHost(const std::string& command, int stall_ms = kDefaultStallMs);
  /// Closes both pipes, gives the host a second to exit, then ends its process group (TERM, a second later
  /// KILL) and reaps it.
  ~ExecHost() override;
  ExecHost(const ExecHost&) = delete;
  ExecHost& operator=(const ExecHost&) = delete;

  /// Writes the call's line whole. Throws `HostUnreachableError` when the host has exited or its stdin is
  /// closed, `HostCallError` when it has not taken the line within the stall time (the channel is then closed
  /// for calls).
  void call(std::string_view method, std::span<const engine::HostArg> args) override;
  /// Reads what the host wrote since the last poll, up to `kPollBytes` and without waiting, and appends its
  /// messages. Notices and logs once when the host has exited ("host exited with status N").
  void poll(double now, std::vector<engine::HostMessage>& out) override;
  /// The locale of the host's latest locale report; nothing before its first.
  std::optional<std::string> locale() const override { return locale_; }
  /// The host's stdout while it is open, else -1.
  int wait_fd() const override { return from_host_; }

 private:
  void write_line(const std::string& line);
  void take_line(std::string_view line, std::vector<engine::HostMessage>& out);
  bool reap(bool wait);
  void close_input();

  pid_t pid_ = -1;
  int to_host_ = -1;
  int from_host_ = -1;
  int stall_ms_;
  bool exited_ = false;
  std::string pending_;
  std::optional<std::string> locale_;
  bool dropping_long_line_ = false;
};

}  // namespace platform
