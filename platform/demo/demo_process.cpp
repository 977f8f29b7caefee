#include "platform/demo/demo_process.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/log.hpp"
#include "platform/demo/demo_wire.hpp"
#include "platform/process/self_child.hpp"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

/// How long the services may take to stop once their channel has ended, before the child is killed.
constexpr std::chrono::seconds kEndLimit{5};
/// How much lower the child's scheduling priority is than the program's.
constexpr int kNiceness = 10;
/// How long a tunnel change may wait for room in the channel: a child that reads nothing is stuck.
constexpr timeval kSendLimit{1, 0};
/// The byte the child answers each tunnel change with once the services follow it.
constexpr char kApplied = 'k';
/// How long the program waits for that answer before it goes on without it.
constexpr int kAppliedLimitMs = 1000;

// ---- In the child ----

/// Passes each tunnel change the program sends to the services until the channel ends.
void follow_tunnel(DemoEndpoints& services) {
  demo_wire::TunnelReader reader;
  bool in_step = true;
  char buffer[4096];
  while (true) {
    const ssize_t got = ::read(kChildChannel, buffer, sizeof buffer);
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
      // A program whose channel is gone has nobody to wait for the answer.
      send_all(kChildChannel, std::string_view(&kApplied, 1));
    }
  }
  if (in_step && reader.partial()) {
    engine::log_warning("demo services: the program's channel ended in the middle of a tunnel change");
  }
}

[[noreturn]] void serve(const DemoServicesStart& start) noexcept {
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  // The services' start competes for the CPU with the program's own, whose first frame takes their answer
  // only once it is drawn: the program's threads go first. Left as it is when the priority cannot change.
  [[maybe_unused]] const int niceness = ::nice(kNiceness);
  try {
    std::unique_ptr<DemoEndpoints> services;
    try {
      services = start();
    } catch (const std::exception& e) {
      send_all(kChildChannel, demo_wire::encode(demo_wire::Fault{e.what()}));
      ::_exit(0);
    }
    const demo_wire::Endpoints endpoints{services->catalogue_url(), services->geolocation_url(),
                                         services->trust_anchor_pem()};
    if (send_all(kChildChannel, demo_wire::encode(endpoints))) {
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

  /// Sends one tunnel change and waits until the services follow it, so that every request after it (a
  /// geolocation answer) meets the new tunnel; after a failure the channel stays shut and says so once. A
  /// child that does not answer within kAppliedLimitMs is no longer waited for. Safe from any thread.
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
      return;
    }
    if (answering_ && !applied()) {
      answering_ = false;
      engine::log_warning("demo services: their process did not take a tunnel change in time: the geolocation "
                          "answers may lag the tunnel from now on");
    }
  }

  /// Kills the child at once: it has not answered as it should.
  void kill() { ::kill(pid_, SIGKILL); }

  /// Waits for the child that has closed its channel or been killed; how it ended.
  std::string reap() {
    if (reaped_) {
      return "ended";
    }
    reaped_ = true;
    return reap_child(pid_);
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

  /// Reads the child's answer to a tunnel change: false when none comes within kAppliedLimitMs.
  bool applied() {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kAppliedLimitMs);
    while (true) {
      pollfd ready{channel_, POLLIN, 0};
      const int polled = ::poll(&ready, 1, remaining_ms(deadline));
      if (polled < 0 && errno == EINTR) {
        continue;
      }
      if (polled <= 0) {
        return false;
      }
      char answer = 0;
      const ssize_t got = ::read(channel_, &answer, 1);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      return got == 1 && answer == kApplied;
    }
  }

  std::mutex mutex_;
  const pid_t pid_;
  const int channel_;
  bool shut_ = false;
  bool reaped_ = false;
  // Whether the child still answers each tunnel change.
  bool answering_ = true;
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

DemoProcess::DemoProcess(const std::vector<std::string>& args) {
  const SpawnedChild spawned = spawn_self_child(kDemoChannelVariable, args, "their process");
  ::setsockopt(spawned.channel, SOL_SOCKET, SO_SNDTIMEO, &kSendLimit, sizeof kSendLimit);
  try {
    child_ = std::make_unique<DemoChild>(spawned.pid, spawned.channel);
  } catch (...) {
    ::close(spawned.channel);
    ::kill(spawned.pid, SIGKILL);
    ::waitpid(spawned.pid, nullptr, 0);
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

void serve_demo_services_if_asked(const DemoServicesStart& start) {
  if (is_child_for(kDemoChannelVariable, "the demo services' process")) {
    serve(start);
  }
}

}  // namespace platform
