#include "platform/demo/demo_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/log.hpp"
#include "platform/demo/demo_wire.hpp"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

/// Where the child's end of the channel lies once its descriptors are in order.
constexpr int kChannel = 3;
/// How long the services may take to stop once their channel has ended, before the child is killed.
constexpr std::chrono::seconds kEndLimit{5};
/// How much lower the child's scheduling priority is than the program's.
constexpr int kNiceness = 10;
/// How long a tunnel change may wait for room in the channel: a child that reads nothing is stuck.
constexpr timeval kSendLimit{1, 0};

std::string errno_text(std::string what, int error) { return what + ": " + std::strerror(error); }

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, 1 << 30));
}

/// Sends all of `bytes`; false, with errno set, when the channel fails.
bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::string ending_of(int status) {
  if (WIFEXITED(status)) {
    return "exit status " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) {
    return "ended by signal " + std::to_string(WTERMSIG(status)) + " (" + ::strsignal(WTERMSIG(status)) + ")";
  }
  return "ended";
}

// ---- In the child ----

/// stdin and stdout on /dev/null, the channel at kChannel, stderr kept when it is open and is neither end
/// of the channel, every other descriptor closed.
void arrange_descriptors(int channel, int program_end) {
  const int moved = ::fcntl(channel, F_DUPFD, kChannel + 1);
  const int null = ::open("/dev/null", O_RDWR);
  if (moved < 0 || null < 0) {
    ::_exit(1);
  }
  const bool keep_stderr = ::fcntl(STDERR_FILENO, F_GETFD) != -1 && channel != STDERR_FILENO &&
                           program_end != STDERR_FILENO;
  ::dup2(null, STDIN_FILENO);
  ::dup2(null, STDOUT_FILENO);
  if (!keep_stderr) {
    ::dup2(null, STDERR_FILENO);
  }
  ::dup2(moved, kChannel);
  if (::close_range(kChannel + 1, ~0U, 0) != 0) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    const rlim_t top = std::min<rlim_t>(limit.rlim_cur, 1 << 16);
    for (rlim_t fd = kChannel + 1; fd < top; ++fd) {
      ::close(static_cast<int>(fd));
    }
  }
}

/// Passes each tunnel change the program sends to the services until the channel ends.
void follow_tunnel(DemoEndpoints& services) {
  demo_wire::TunnelReader reader;
  bool in_step = true;
  char buffer[4096];
  while (true) {
    const ssize_t got = ::read(kChannel, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    if (!in_step) {
      continue;
    }
    reader.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
    while (true) {
      engine::Result<std::optional<demo_wire::TunnelChange>> change = reader.next();
      if (!change) {
        engine::log_warning("demo services: a tunnel change from the program is malformed (" + change.error() +
                            "): the geolocation answers stay as they are from now on");
        in_step = false;
        break;
      }
      if (!*change) {
        break;
      }
      services.set_tunnel(std::move(**change));
    }
  }
  if (in_step && reader.partial()) {
    engine::log_warning("demo services: the program's channel ended in the middle of a tunnel change");
  }
}

[[noreturn]] void run_child(int channel, int program_end, pid_t program, const DemoServicesStart& start) noexcept {
  // Set first: a program that has already gone by now would never send the signal.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != program) {
    ::_exit(0);
  }
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  // The services' start competes for the CPU with the program's own, whose first frame takes their answer
  // only once it is drawn: the program's threads go first. Left as it is when the priority cannot change.
  [[maybe_unused]] const int niceness = ::nice(kNiceness);
  arrange_descriptors(channel, program_end);
  try {
    std::unique_ptr<DemoEndpoints> services;
    try {
      services = start();
    } catch (const std::exception& e) {
      send_all(kChannel, demo_wire::encode(demo_wire::Fault{e.what()}));
      ::_exit(0);
    }
    const demo_wire::Endpoints endpoints{services->catalogue_url(), services->geolocation_url(),
                                         services->trust_anchor_pem()};
    if (send_all(kChannel, demo_wire::encode(endpoints))) {
      follow_tunnel(*services);
    }
    services.reset();
    ::_exit(0);
  } catch (...) {
    // Never back into the program's own frames: this process would go on as a second copy of it.
    ::_exit(1);
  }
}

}  // namespace

// ---- In the program ----

class DemoChild {
 public:
  DemoChild(pid_t pid, int channel) : pid_(pid), channel_(channel) {}
  /// Ends the channel and waits for the child, killing it when it takes longer than kEndLimit.
  ~DemoChild() {
    ::shutdown(channel_, SHUT_WR);
    wait_for_end(Clock::now() + kEndLimit);
    reap();
    ::close(channel_);
  }
  DemoChild(const DemoChild&) = delete;
  DemoChild& operator=(const DemoChild&) = delete;

  pid_t pid() const { return pid_; }
  int channel() const { return channel_; }

  /// Sends one tunnel change; after a failure the channel stays shut and says so once. Safe from any thread.
  void send(const demo_wire::TunnelChange& change) {
    const engine::Result<std::string> message = demo_wire::encode(change);
    if (!message) {
      engine::log_warning("demo services: " + message.error() + ": the geolocation answers stay as they are");
      return;
    }
    const std::lock_guard lock(mutex_);
    if (shut_) {
      return;
    }
    if (!send_all(channel_, *message)) {
      shut_ = true;
      engine::log_warning(errno_text("demo services: a tunnel change cannot reach their process", errno) +
                          ": the geolocation answers no longer follow the tunnel");
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
      }
    }
  }

  /// Kills the child at once: it has not answered as it should.
  void kill() { ::kill(pid_, SIGKILL); }

  /// Waits for the child that has closed its channel or been killed; how it ended.
  std::string reap() {
    if (reaped_) {
      return "ended";
    }
    int status = 0;
    pid_t done = 0;
    do {
      done = ::waitpid(pid_, &status, 0);
    } while (done < 0 && errno == EINTR);
    reaped_ = true;
    return done == pid_ ? ending_of(status) : errno_text("not waited for", errno);
  }

 private:
  /// Reads the channel to its end, which comes when the child's last descriptor of it closes as it exits;
  /// kills the child at `deadline`.
  void wait_for_end(Clock::time_point deadline) {
    char sink[512];
    while (!reaped_) {
      pollfd ready{channel_, POLLIN, 0};
      const int polled = ::poll(&ready, 1, remaining_ms(deadline));
      if (polled < 0 && errno == EINTR) {
        continue;
      }
      if (polled <= 0) {
        kill();
        return;
      }
      const ssize_t got = ::read(channel_, sink, sizeof sink);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        return;
      }
    }
  }

  std::mutex mutex_;
  const pid_t pid_;
  const int channel_;
  bool shut_ = false;
  bool reaped_ = false;
};

namespace {

/// The running services as the program reaches them: the endpoints the child sent, and tunnel changes
/// sent to it.
class ProcessEndpoints final : public DemoEndpoints {
 public:
  ProcessEndpoints(demo_wire::Endpoints endpoints, std::unique_ptr<DemoChild> child)
      : endpoints_(std::move(endpoints)), child_(std::move(child)) {}

  std::string catalogue_url() const override { return endpoints_.catalogue_url; }
  const std::string& trust_anchor_pem() const override { return endpoints_.trust_anchor_pem; }
  std::string geolocation_url() const override { return endpoints_.geolocation_url; }
  void set_tunnel(std::optional<DemoTunnel> tunnel) override { child_->send(tunnel); }

 private:
  demo_wire::Endpoints endpoints_;
  std::unique_ptr<DemoChild> child_;
};

}  // namespace

DemoProcess::DemoProcess(const DemoServicesStart& start) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    throw std::runtime_error(errno_text("cannot make the channel to their process", errno));
  }
  const pid_t program = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int error = errno;
    ::close(ends[0]);
    ::close(ends[1]);
    throw std::runtime_error(errno_text("cannot start their process", error));
  }
  if (pid == 0) {
    run_child(ends[1], ends[0], program, start);
  }
  ::close(ends[1]);
  ::setsockopt(ends[0], SOL_SOCKET, SO_SNDTIMEO, &kSendLimit, sizeof kSendLimit);
  try {
    child_ = std::make_unique<DemoChild>(pid, ends[0]);
  } catch (...) {
    ::close(ends[0]);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    throw;
  }
}

DemoProcess::~DemoProcess() = default;

pid_t DemoProcess::pid() const { return child_ ? child_->pid() : -1; }

std::unique_ptr<DemoEndpoints> DemoProcess::take_endpoints(std::chrono::milliseconds limit) {
  if (!child_) {
    throw std::logic_error("the demo services' answer was taken already");
  }
  DemoChild& child = *child_;
  const auto fail = [&child](const std::string& why) {
    child.kill();
    throw std::runtime_error("their process answered wrongly: " + why);
  };
  demo_wire::AnswerReader reader;
  const Clock::time_point deadline = Clock::now() + limit;
  char buffer[4096];
  while (true) {
    pollfd ready{child.channel(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, remaining_ms(deadline));
    if (polled < 0 && errno == EINTR) {
      continue;
    }
    if (polled < 0) {
      child.kill();
      throw std::runtime_error(errno_text("cannot wait for their process", errno));
    }
    if (polled == 0) {
      child.kill();
      throw std::runtime_error("their process did not answer within " +
                               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s");
    }
    const ssize_t got = ::read(child.channel(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      child.kill();
      throw std::runtime_error(errno_text("cannot read their process's answer", errno));
    }
    if (got == 0) {
      const char* what = reader.partial() ? "their process ended in the middle of its answer"
                                          : "their process ended without answering";
      throw std::runtime_error(std::string(what) + " (" + child.reap() + ")");
    }
    reader.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
    engine::Result<std::optional<demo_wire::Answer>> answer = reader.next();
    if (!answer) {
      fail(answer.error());
    }
    if (!*answer) {
      continue;
    }
    if (reader.partial()) {
      fail("more follows its answer");
    }
    if (const demo_wire::Fault* fault = std::get_if<demo_wire::Fault>(&**answer)) {
      throw std::runtime_error(fault->line);
    }
    return std::make_unique<ProcessEndpoints>(std::get<demo_wire::Endpoints>(std::move(**answer)), std::move(child_));
  }
}

}  // namespace platform
