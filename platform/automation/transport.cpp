#include "platform/automation/transport.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>

#include "engine/core/log.hpp"

namespace platform {
namespace {

enum class ReadOutcome { data, nothing, ended };

bool readable_now(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

/// Reads what is waiting on `fd` without blocking.
ReadOutcome read_waiting(int fd, LineSplitter& splitter, std::vector<RequestLine>& lines) {
  if (!readable_now(fd)) {
    return ReadOutcome::nothing;
  }
  char buffer[65536];
  ssize_t got = 0;
  do {
    got = ::read(fd, buffer, sizeof buffer);
  } while (got < 0 && errno == EINTR);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    return ReadOutcome::nothing;
  }
  if (got <= 0) {
    splitter.finish(lines);
    return ReadOutcome::ended;
  }
  splitter.add(std::string_view(buffer, static_cast<std::size_t>(got)), lines);
  return ReadOutcome::data;
}

/// Bytes written, 0 when the reader has no room now, -1 when it has gone.
using WriteSome = ssize_t (*)(int fd, const char* data, std::size_t size);

ssize_t send_some(int fd, const char* data, std::size_t size) {
  ssize_t wrote;
  do {
    wrote = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (wrote < 0 && errno == EINTR);
  if (wrote < 0) {
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
  return wrote;
}

/// Stdout is shared with whoever started the program, so it is not switched to non-blocking: a piece is
/// written only when poll says there is room, and no larger than a pipe takes at once.
ssize_t write_some(int fd, const char* data, std::size_t size) {
  pollfd p{fd, POLLOUT, 0};
  const int ready = ::poll(&p, 1, 0);
  if (ready <= 0) {
    return ready < 0 && errno != EINTR ? -1 : 0;
  }
  if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
    return -1;
  }
  ssize_t wrote;
  do {
    wrote = ::write(fd, data, std::min<std::size_t>(size, PIPE_BUF));
  } while (wrote < 0 && errno == EINTR);
  if (wrote < 0) {
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
  return wrote;
}

/// Answer bytes waiting for their reader, at most kMaxWaitingAnswers.
class Outbox {
 public:
  enum class Flush { done, waiting, gone };

  /// False when the line does not fit: the reader has left too much unread.
  bool add(std::string_view line) {
    if (bytes_.size() + line.size() + 1 > kMaxWaitingAnswers) {
      return false;
    }
    bytes_.append(line);
    bytes_ += '\n';
    return true;
  }
  /// Writes as much as the reader takes now.
  Flush flush(int fd, WriteSome write) {
    std::size_t done = 0;
    Flush outcome = Flush::done;
    while (done < bytes_.size()) {
      const ssize_t wrote = write(fd, bytes_.data() + done, bytes_.size() - done);
      if (wrote < 0) {
        outcome = Flush::gone;
        break;
      }
      if (wrote == 0) {
        outcome = Flush::waiting;
        break;
      }
      done += static_cast<std::size_t>(wrote);
    }
    if (done > 0) {
      last_progress_ = std::chrono::steady_clock::now();
    }
    bytes_.erase(0, done);
    return outcome;
  }
  bool empty() const { return bytes_.empty(); }
  std::size_t size() const { return bytes_.size(); }
  /// Wall time since the reader last took a byte, or since the first answer waited.
  std::chrono::steady_clock::duration stalled() const { return std::chrono::steady_clock::now() - last_progress_; }
  void clear() {
    bytes_.clear();
    bytes_.shrink_to_fit();
  }
  /// The reader has just had room (a fresh start for the stall measure).
  void reset_stall() { last_progress_ = std::chrono::steady_clock::now(); }

 private:
  std::string bytes_;
  std::chrono::steady_clock::time_point last_progress_{};
};

class StdioTransport final : public AutomationTransport {
 public:
  std::vector<int> wait_fds() const override {
    if (ended_) {
      return {};
    }
    return {STDIN_FILENO};
  }
  Received receive() override {
    Received got;
    if (!ended_ && read_waiting(STDIN_FILENO, splitter_, got.lines) == ReadOutcome::ended) {
      ended_ = true;
    }
    flush();
    return got;
  }
  void send(std::string_view line) override {
    if (gone_) {
      return;
    }
    if (outbox_.empty()) {
      outbox_.reset_stall();
    }
    if (!outbox_.add(line)) {
      give_up("automation: the driver left " + std::to_string(outbox_.size()) +
              " bytes of answers unread on stdout; ending");
      return;
    }
    flush();
  }
  bool sending() const override { return !gone_ && !outbox_.empty(); }
  bool finished() const override { return ended_ || gone_; }

 private:
  void flush() {
    if (gone_ || outbox_.empty()) {
      return;
    }
    const Outbox::Flush outcome = outbox_.flush(STDOUT_FILENO, write_some);
    if (outcome == Outbox::Flush::gone) {
      gone_ = true;
      outbox_.clear();
    } else if (outcome == Outbox::Flush::waiting && outbox_.stalled() >= kStdioStallLimit) {
      give_up("automation: the driver took no answer bytes from stdout for " +
              std::to_string(kStdioStallLimit.count()) + " s; ending");
    }
  }
  void give_up(const std::string& why) {
    engine::log_warning(why);
    gone_ = true;
    outbox_.clear();
  }

  LineSplitter splitter_;
  Outbox outbox_;
  bool ended_ = false;
  bool gone_ = false;
};

/// Why the socket file at `address` may not be replaced, or "" when no program listens on it (it was left
/// by a run that ended without removing it).
std::string why_taken(const sockaddr_un& address) {
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (probe < 0) {
    return std::string("cannot probe it: ") + std::strerror(errno);
  }
  const int connected = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int fault = errno;
  ::close(probe);
  // A listener whose queue is full refuses with EAGAIN; it is alive all the same.
  if (connected == 0 || fault == EAGAIN || fault == EINPROGRESS) {
    return "another program is listening on it";
  }
  if (fault == ECONNREFUSED || fault == ENOENT) {
    return {};
  }
  return std::string("cannot tell whether another program listens on it: ") + std::strerror(fault);
}

class UnixSocketTransport final : public AutomationTransport {
 public:
  explicit UnixSocketTransport(std::filesystem::path path) : path_(std::move(path)) {
    const std::string where = "--automation unix:" + path_.string() + ": ";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path_.string();
    if (text.size() >= sizeof address.sun_path) {
      throw std::runtime_error(where + "path longer than " + std::to_string(sizeof address.sun_path - 1) + " bytes");
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    struct stat info {};
    if (::lstat(text.c_str(), &info) == 0) {
      if (!S_ISSOCK(info.st_mode)) {
        throw std::runtime_error(where + "exists and is not a socket");
      }
      if (const std::string taken = why_taken(address); !taken.empty()) {
        throw std::runtime_error(where + taken);
      }
      ::unlink(text.c_str());
    }
    listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_fd_ < 0) {
      throw std::runtime_error(where + std::strerror(errno));
    }
    // Only this user may drive the program: the socket is made with no access for anyone else.
    const mode_t old_mask = ::umask(0077);
    const int bound = ::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int bind_errno = errno;
    ::umask(old_mask);
    if (bound != 0 || ::listen(listen_fd_, 4) != 0) {
      const int fault = bound != 0 ? bind_errno : errno;
      ::close(listen_fd_);
      throw std::runtime_error(where + std::strerror(fault));
    }
  }
  ~UnixSocketTransport() override {
    drop_client();
    ::close(listen_fd_);
    ::unlink(path_.c_str());
  }
  UnixSocketTransport(const UnixSocketTransport&) = delete;
  UnixSocketTransport& operator=(const UnixSocketTransport&) = delete;

  std::vector<int> wait_fds() const override { return {client_fd_ >= 0 ? client_fd_ : listen_fd_}; }

  Received receive() override {
    Received got;
    flush();
    if (client_fd_ < 0) {
      client_fd_ = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client_fd_ < 0) {
        return got;
      }
      got.new_client = true;
    }
    if (read_waiting(client_fd_, splitter_, got.lines) == ReadOutcome::ended) {
      drop_client();
    }
    return got;
  }

  void send(std::string_view line) override {
    if (client_fd_ < 0) {
      return;
    }
    if (!outbox_.add(line)) {
      engine::log_line("automation: client left " + std::to_string(outbox_.size()) +
                       " bytes of answers unread; disconnected");
      drop_client();
      return;
    }
    flush();
  }

  bool sending() const override { return client_fd_ >= 0 && !outbox_.empty(); }
  bool finished() const override { return false; }

 private:
  void flush() {
    if (client_fd_ >= 0 && !outbox_.empty() && outbox_.flush(client_fd_, send_some) == Outbox::Flush::gone) {
      drop_client();
    }
  }
  void drop_client() {
    if (client_fd_ >= 0) {
      ::close(client_fd_);
      client_fd_ = -1;
    }
    splitter_.clear();
    outbox_.clear();
  }

  std::filesystem::path path_;
  int listen_fd_ = -1;
  int client_fd_ = -1;
  LineSplitter splitter_;
  Outbox outbox_;
};

}  // namespace

std::unique_ptr<AutomationTransport> make_stdio_transport() { return std::make_unique<StdioTransport>(); }

std::unique_ptr<AutomationTransport> make_unix_socket_transport(const std::filesystem::path& path) {
  return std::make_unique<UnixSocketTransport>(path);
}

}  // namespace platform
