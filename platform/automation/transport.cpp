#include "platform/automation/transport.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace platform {
namespace {

/// Splits a byte stream into lines; a carriage return before the line end is dropped, blank lines skipped.
class LineSplitter {
 public:
  void add(std::string_view bytes, std::vector<std::string>& lines) {
    pending_.append(bytes);
    std::size_t start = 0;
    for (std::size_t end; (end = pending_.find('\n', start)) != std::string::npos; start = end + 1) {
      take(std::string_view(pending_).substr(start, end - start), lines);
    }
    pending_.erase(0, start);
  }
  /// The stream ended: an unfinished last line counts.
  void finish(std::vector<std::string>& lines) {
    take(pending_, lines);
    pending_.clear();
  }
  void clear() { pending_.clear(); }

 private:
  static void take(std::string_view line, std::vector<std::string>& lines) {
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (line.find_first_not_of(" \t") != std::string_view::npos) {
      lines.emplace_back(line);
    }
  }
  std::string pending_;
};

bool readable_now(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

enum class ReadOutcome { data, nothing, ended };

/// Reads what is waiting on `fd` without blocking.
ReadOutcome read_waiting(int fd, LineSplitter& splitter, std::vector<std::string>& lines) {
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

/// Writes the whole line and its line end; false when the other side has gone.
bool write_line(int fd, std::string_view line, bool socket) {
  std::string text(line);
  text += '\n';
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = socket ? ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL)
                                 : ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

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
    return got;
  }
  void send(std::string_view line) override {
    if (!gone_ && !write_line(STDOUT_FILENO, line, false)) {
      gone_ = true;
    }
  }
  bool finished() const override { return ended_ || gone_; }

 private:
  LineSplitter splitter_;
  bool ended_ = false;
  bool gone_ = false;
};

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
    if (client_fd_ >= 0 && !write_line(client_fd_, line, true)) {
      drop_client();
    }
  }

  bool finished() const override { return false; }

 private:
  void drop_client() {
    if (client_fd_ >= 0) {
      ::close(client_fd_);
      client_fd_ = -1;
    }
    splitter_.clear();
  }

  std::filesystem::path path_;
  int listen_fd_ = -1;
  int client_fd_ = -1;
  LineSplitter splitter_;
};

}  // namespace

std::unique_ptr<AutomationTransport> make_stdio_transport() { return std::make_unique<StdioTransport>(); }

std::unique_ptr<AutomationTransport> make_unix_socket_transport(const std::filesystem::path& path) {
  return std::make_unique<UnixSocketTransport>(path);
}

}  // namespace platform
