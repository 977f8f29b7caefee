// The demo services' process with stand-in services: what the child holds, that tunnel changes reach it
// in order and its services stop at the end of its channel, and that every way a child can fail to answer
// ends in one line and leaves no process behind. The child is this test program run again, serving the
// stand-in its environment names; the stand-ins write what they hear to a file, since the child's memory is
// its own.
#include "platform/demo/demo_process.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <algorithm>
#include <vector>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

const std::string kPem = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
// The child's end of its channel, where a stand-in writes answers of its own making.
constexpr int kChannel = 3;

class StandIn final : public platform::DemoEndpoints {
 public:
  StandIn(std::filesystem::path heard, std::string catalogue_url)
      : heard_(std::move(heard)), catalogue_url_(std::move(catalogue_url)) {}
  ~StandIn() override { note("stopped"); }
  std::string catalogue_url() const override { return catalogue_url_; }
  const std::string& trust_anchor_pem() const override { return kPem; }
  std::string geolocation_url() const override { return "http://127.0.0.1:2/json/"; }
  void set_tunnel(std::optional<platform::DemoTunnel> tunnel) override {
    note(tunnel ? tunnel->country + " " + tunnel->address : "none");
  }

 private:
  void note(const std::string& line) const { std::ofstream(heard_, std::ios::app) << line << "\n"; }
  std::filesystem::path heard_;
  std::string catalogue_url_;
};

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// A file for what a stand-in hears, removed at the end.
class HeardFile {
 public:
  HeardFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vpnui-demo-process-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    EXPECT_GE(fd, 0);
    ::close(fd);
    path_ = pattern;
  }
  ~HeardFile() { std::filesystem::remove(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// Names the stand-in the services' process of these tests serves: "serve|HEARD|CATALOGUE_URL" or a way
/// of failing to answer.
constexpr const char* kStandInVariable = "VPNUI_TEST_DEMO_STAND_IN";

std::unique_ptr<platform::DemoEndpoints> stand_in(const std::string& mode) {
  const auto write_channel = [](const std::string& bytes) {
    [[maybe_unused]] const ssize_t written = ::write(kChannel, bytes.data(), bytes.size());
  };
  if (mode.rfind("serve|", 0) == 0) {
    const std::size_t bar = mode.find('|', 6);
    return std::make_unique<StandIn>(mode.substr(6, bar - 6), mode.substr(bar + 1));
  }
  if (mode == "fault") {
    throw std::runtime_error("/x/catalogue.json: cannot be read: No such file or directory");
  }
  if (mode == "exit") {
    ::_exit(3);
  }
  if (mode == "killed") {
    ::kill(::getpid(), SIGKILL);
  }
  if (mode == "half") {
    write_channel("endpoints 20:https://127.0.0.1:1/ 24:http");
    ::_exit(0);
  }
  if (mode == "garbage") {
    write_channel("GET / HTTP/1.1\r\n");
  }
  if (mode == "more") {
    write_channel("fault 3:bad\nfault 4:more\n");
  }
  while (true) {
    ::pause();
  }
}

// Runs only as the services' process of the tests below, which start this program again with the filter.
TEST(DemoProcessChild, ServesTheStandInItsEnvironmentNames) {
  const char* mode = std::getenv(kStandInVariable);
  if (mode == nullptr) {
    GTEST_SKIP() << "the services' process of the DemoProcess tests";
  }
  platform::serve_demo_services_if_asked([mode = std::string(mode)] { return stand_in(mode); });
  ADD_FAILURE() << "returned";
}

/// The services' process serving the stand-in `mode`.
std::unique_ptr<platform::DemoProcess> start_stand_in(const std::string& mode) {
  ::setenv(kStandInVariable, mode.c_str(), 1);
  auto process =
      std::make_unique<platform::DemoProcess>(std::vector<std::string>{"--gtest_filter=DemoProcessChild.*"});
  ::unsetenv(kStandInVariable);
  return process;
}

/// Whether `pid` is no process at all: not even one that ended and was not waited for.
bool gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

std::string link_of(const std::string& path) {
  std::error_code failed;
  return std::filesystem::read_symlink(path, failed).string();
}

TEST(DemoProcess, TheChildHoldsOnlyItsChannelFollowsTheTunnelAndStopsItsServicesAtTheEnd) {
  const HeardFile file;
  const std::filesystem::path& heard = file.path();
  const std::unique_ptr<platform::DemoProcess> process = start_stand_in("serve|" + heard.string() + "|https://127.0.0.1:1/");
  const pid_t pid = process->pid();
  std::unique_ptr<platform::DemoEndpoints> services = process->take_endpoints(30s);
  EXPECT_EQ(services->catalogue_url(), "https://127.0.0.1:1/");
  EXPECT_EQ(services->geolocation_url(), "http://127.0.0.1:2/json/");
  EXPECT_EQ(services->trust_anchor_pem(), kPem);

  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::vector<std::string> held;
  for (const auto& entry : std::filesystem::directory_iterator(fds)) {
    held.push_back(entry.path().filename().string());
  }
  std::sort(held.begin(), held.end());
  EXPECT_EQ(held, (std::vector<std::string>{"0", "1", "2", "3"}));
  EXPECT_EQ(link_of(fds + "/0"), "/dev/null");
  EXPECT_EQ(link_of(fds + "/1"), "/dev/null");
  EXPECT_EQ(link_of(fds + "/2"), link_of("/proc/self/fd/2")) << "stderr is kept for the child's log lines";
  EXPECT_EQ(link_of(fds + "/3").rfind("socket:", 0), 0u);
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  unsigned long long ignored = 0;
  while (std::getline(status, line)) {
    if (line.rfind("SigIgn:", 0) == 0) {
      ignored = std::stoull(line.substr(7), nullptr, 16);
    }
  }
  EXPECT_NE(ignored & (1ULL << (SIGINT - 1)), 0u) << "a terminal's ^C is the program's to handle";
  errno = 0;
  const int ours = ::getpriority(PRIO_PROCESS, 0);
  EXPECT_GT(::getpriority(PRIO_PROCESS, static_cast<id_t>(pid)), ours) << "the program's threads go first";

  // Each change is followed by the time it is sent: a geolocation answer asked for next must meet it.
  services->set_tunnel(platform::DemoTunnel{"de", "192.0.2.1"});
  EXPECT_EQ(read_file(heard), "de 192.0.2.1\n");
  services->set_tunnel(std::nullopt);
  EXPECT_EQ(read_file(heard), "de 192.0.2.1\nnone\n");
  services->set_tunnel(platform::DemoTunnel{"il", "192.0.2.57"});
  EXPECT_EQ(read_file(heard), "de 192.0.2.1\nnone\nil 192.0.2.57\n");
  services.reset();
  EXPECT_EQ(read_file(heard), "de 192.0.2.1\nnone\nil 192.0.2.57\nstopped\n");
  EXPECT_TRUE(gone(pid)) << "ended and waited for";
}

TEST(DemoProcess, EveryWayOfNotAnsweringIsOneLineAndLeavesNoProcess) {
  const HeardFile file;
  struct Row {
    const char* name;
    std::string mode;
    std::string error;
    std::chrono::milliseconds limit = 30s;
  };
  const Row rows[] = {
      {"the services' fault", "fault", "/x/catalogue.json: cannot be read: No such file or directory"},
      {"an exit before answering", "exit", "their process ended without answering (exit status 3)"},
      {"killed before answering", "killed", "their process ended without answering (ended by signal 9 (Killed))"},
      {"an exit in the middle of the answer", "half",
       "their process ended in the middle of its answer (exit status 0)"},
      {"endpoints that are not loopback ones", "serve|" + file.path().string() + "|https://example.net/",
       "their process answered wrongly: endpoints: the catalogue's is not https://127.0.0.1:PORT/"},
      {"something else on the channel", "garbage",
       "their process answered wrongly: a message name holds only the letters a-z and '-'"},
      {"more after the answer", "more", "their process answered wrongly: more follows its answer"},
      {"no answer within the limit", "silent", "their process did not answer within 0 s", 0ms},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    pid_t pid = -1;
    {
      const std::unique_ptr<platform::DemoProcess> process = start_stand_in(row.mode);
      pid = process->pid();
      try {
        process->take_endpoints(row.limit);
        ADD_FAILURE() << "answered";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), row.error);
      }
    }
    EXPECT_TRUE(gone(pid));
  }
}

}  // namespace
