#include "platform/host/exec_host.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "engine/core/log.hpp"
#include "engine/host/host_protocol.hpp"
#include "platform/process/session_bus.hpp"

namespace platform {

namespace {

// The destructor can spend this time up to three times: before any signal, after SIGTERM and after
// SIGKILL.
constexpr auto kGrace = std::chrono::seconds(1);

bool is_blank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Writing to a host that has closed its stdin raises SIGPIPE, which would end the program: the signal is
// blocked for the write and, if the write raised it, taken off the thread before it is unblocked.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    // A SIGPIPE that was already pending belongs to someone else, so its presence is noted before
    // blocking and the destructor then leaves it in place.
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~SigpipeGuard() {
    if (raised_ && !was_pending_) {
      // The zero timeout makes this a take-if-present: the loop repeats only when interrupted and
      // ends at once when no signal is there.
      const timespec zero{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &zero) == -1 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;
  void raised() { raised_ = true; }

 private:
  sigset_t pipe_;
  sigset_t old_;
  bool was_pending_ = false;
  bool raised_ = false;
};

}  // namespace

ExecHost::ExecHost(const std::string& command, int stall_ms) : stall_ms_(stall_ms) {
  int input[2];
  int output[2];
  if (::pipe2(input, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("cannot start host: pipe: ") + std::strerror(errno));
  }
  if (::pipe2(output, O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(input[0]);
    ::close(input[1]);
    throw std::runtime_error(std::string("cannot start host: pipe: ") + std::strerror(error));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigaddset(&signals, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  std::string shell = "sh";
  std::string flag = "-c";
  std::string text = command;
  char* argv[] = {shell.data(), flag.data(), text.data(), nullptr};
  std::vector<char*> environment = child_environment();
  const int error = ::posix_spawn(&pid_, "/bin/sh", &actions, &attributes, argv, environment.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(input[0]);
  ::close(output[1]);
  if (error != 0) {
    ::close(input[1]);
    ::close(output[0]);
    throw std::runtime_error("cannot start host '" + command + "': " + std::strerror(error));
  }
  to_host_ = input[1];
  from_host_ = output[0];
  set_nonblocking(to_host_);
  set_nonblocking(from_host_);
}

ExecHost::~ExecHost() {
  // With both pipes closed, a host blocked writing to us or reading from us sees the end at once.
  close_input();
  if (from_host_ >= 0) {
    ::close(from_host_);
  }
  if (!exited_) {
    // The 0 stands for a first round that only waits. A host that ignores SIGTERM gets one second
    // to leave by itself, one after SIGTERM, and then SIGKILL.
    for (int signal : {0, SIGTERM, SIGKILL}) {
      if (signal != 0) {
        ::kill(-pid_, signal);
      }
      const auto deadline = std::chrono::steady_clock::now() + kGrace;
      while (!reap(false) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (exited_) {
        break;
      }
    }
    // The last wait blocks, so that the child does not stay behind as a zombie.
    if (!exited_) {
      reap(true);
    }
  }
}

void ExecHost::close_input() {
  if (to_host_ >= 0) {
    ::close(to_host_);
    to_host_ = -1;
  }
}

// Returns false only when the child still runs and `wait` is false. A waitpid error also counts as
// exited, since nothing more can be learnt about the child. The output pipe stays open, so poll
// can still read what the host wrote before it ended.
bool ExecHost::reap(bool wait) {
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid_, &status, wait ? 0 : WNOHANG);
  } while (done == -1 && errno == EINTR);
  if (done == 0) {
    return false;
  }
  exited_ = true;
  close_input();
  if (done == -1) {
    engine::log_warning(std::string("host exited (status unknown: ") + std::strerror(errno) + ")");
  } else if (WIFSIGNALED(status)) {
    engine::log_warning("host was ended by signal " + std::to_string(WTERMSIG(status)));
  } else {
    engine::log_warning("host exited with status " + std::to_string(WEXITSTATUS(status)));
  }
  return true;
}

void ExecHost::call(std::string_view method, std::span<const engine::HostArg> args) {
  if (!exited_) {
    reap(false);
  }
  if (exited_) {
    throw engine::HostUnreachableError("host call " + std::string(method) + " failed: the host has exited");
  }
  // This is the case of a host that still runs but whose input write_line closed after a failed
  // write.
  if (to_host_ < 0) {
    throw engine::HostUnreachableError("host call " + std::string(method) + " failed: the host's input is closed");
  }
  write_line(engine::host_call_line(method, args) + '\n');
}

void ExecHost::write_line(const std::string& line) {
  SigpipeGuard guard;
  std::string_view rest = line;
  // The deadline covers the whole line and is not extended by partial writes, so a host that reads
  // slowly cannot hold the caller longer than the stall time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(stall_ms_);
  std::string fault;
  bool gone = false;
  while (!rest.empty()) {
    const ssize_t written = ::write(to_host_, rest.data(), rest.size());
    if (written >= 0) {
      // A pipe may take part of a line: with 65,536 bytes free, a line of 100,000 bytes leaves
      // 34,464 for the next round.
      rest.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno == EAGAIN) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd ready{to_host_, POLLOUT, 0};
      // A remaining time of zero or less must not reach poll, where a negative timeout means
      // waiting forever. Any result but 0 goes back to write, which reports a broken pipe itself.
      if (left.count() > 0 && ::poll(&ready, 1, static_cast<int>(left.count())) != 0) {
        continue;
      }
      fault = "the host has not read its input for " + std::to_string(stall_ms_) + " ms";
    } else {
      if (errno == EPIPE) {
        guard.raised();
        gone = true;
      }
      fault = std::string("the host's input is closed (") + std::strerror(errno) + ")";
    }
    break;
  }
  if (!fault.empty()) {
    // A line cut short would spoil the next one, so the host gets no more input.
    close_input();
    // Only a broken pipe counts as unreachable at once. After a stall this call throws
    // HostCallError, and later ones find the input closed and throw HostUnreachableError.
    if (gone) {
      throw engine::HostUnreachableError("host call failed: " + fault);
    }
    throw engine::HostCallError("host call failed: " + fault);
  }
}

void ExecHost::poll(double, std::vector<engine::HostMessage>& out) {
  if (from_host_ >= 0) {
    bool ended = false;
    char buffer[65536];
    // The limit keeps a host that never stops writing from holding up the caller: four full
    // buffers of 65,536 bytes use up the 256 KiB.
    for (std::size_t read_bytes = 0; read_bytes < kPollBytes;) {
      const ssize_t got = ::read(from_host_, buffer, std::min(sizeof buffer, kPollBytes - read_bytes));
      if (got > 0) {
        read_bytes += static_cast<std::size_t>(got);
        std::string_view data(buffer, static_cast<std::size_t>(got));
        while (!data.empty()) {
          const std::size_t end = data.find('\n');
          const std::string_view piece = data.substr(0, end);
          if (dropping_long_line_) {
            // The rest of an oversized line is skipped up to its newline, so the warning appears
            // once per line.
            dropping_long_line_ = end == std::string_view::npos;
          } else if (pending_.size() + piece.size() > kMaxLine) {
            engine::log_warning("host line longer than " + std::to_string(kMaxLine) + " bytes dropped");
            pending_.clear();
            // If the newline is already in this piece, the long line ends here and the next one is
            // read normally.
            dropping_long_line_ = end == std::string_view::npos;
          } else if (end == std::string_view::npos) {
            pending_.append(piece);
          } else if (pending_.empty()) {
            // A line that lies whole in the buffer is parsed in place, without a copy through
            // pending_.
            take_line(piece, out);
          } else {
            pending_.append(piece);
            take_line(pending_, out);
            pending_.clear();
          }
          data.remove_prefix(end == std::string_view::npos ? data.size() : end + 1);
        }
        continue;
      }
      if (got == 0) {
        ended = true;
      } else if (errno == EINTR) {
        continue;
      } else if (errno != EAGAIN) {
        engine::log_warning(std::string("host output unreadable: ") + std::strerror(errno));
        ended = true;
      }
      break;
    }
    if (ended) {
      // At end of file, a last line without a newline still counts.
      if (!pending_.empty() && !dropping_long_line_) {
        take_line(pending_, out);
      }
      pending_.clear();
      ::close(from_host_);
      from_host_ = -1;
    }
  }
  // The exit is checked after reading, and exited_ does not stop later reads, so output beyond
  // this poll's limit is still delivered by the next ones.
  if (!exited_) {
    reap(false);
  }
}

void ExecHost::take_line(std::string_view line, std::vector<engine::HostMessage>& out) {
  if (is_blank(line)) {
    return;
  }
  engine::Result<engine::HostLine> read = engine::parse_host_line(line);
  if (!read) {
    engine::log_warning(read.error() + ", line skipped: " + engine::excerpt(line));
    return;
  }
  if (auto* locale = std::get_if<engine::HostLocale>(&*read)) {
    locale_ = std::move(locale->name);
    return;
  }
  // The locale case has returned above, so the line must hold a message here; std::get would throw
  // for any other alternative.
  out.push_back(std::get<engine::HostMessage>(std::move(*read)));
}

}  // namespace platform
