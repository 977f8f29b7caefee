// The demo run's loopback services in a process of their own, through the real binary: the catalogue and
// the location come from it and the location follows the demo tunnel; the process holds neither the
// automation's stdin nor its stdout; it is gone once the program has ended, however the program ends; and a
// fault of the services' files ends the start with one line and status 2, leaving no process behind; the
// variable that marks the services' process is refused in a user's own environment. The transfers to the
// services run in the HTTP worker, which is gone between them, and the HTTP library never enters the
// program's own process.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/home_session.hpp"

namespace {

using home_e2e::Session;
namespace fs = std::filesystem;

std::vector<std::string> DemoArgs(const fs::path& data) {
  return {"--headless", "--clock", "manual", "--automation", "stdio", "--data-dir", data.string(), "--host", "demo"};
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// The processes `pid` has made and not yet waited for, from every one of its threads.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code failed;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", failed)) {
    std::istringstream listed(ReadAll(task.path() / "children"));
    for (pid_t child = 0; listed >> child;) {
      children.push_back(child);
    }
  }
  return children;
}

/// A process's state letter (R, S, Z, ...), or nothing once it has been waited for.
std::optional<char> StateOf(pid_t pid) {
  const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= stat.size()) {
    return std::nullopt;
  }
  return stat[name_end + 2];
}

/// Waits until `pid` has ended: waited for, or ended and not yet waited for by whichever process holds it now.
bool Ends(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + e2e::kDeadline;
  for (std::optional<char> state = StateOf(pid); state && *state != 'Z'; state = StateOf(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

/// Whether `pid` was started with `variable` in its environment, as the program marks its helpers.
bool StartedWith(pid_t pid, const std::string& variable) {
  const std::string environment = std::string(1, '\0') + ReadAll("/proc/" + std::to_string(pid) + "/environ");
  return environment.find(std::string(1, '\0') + variable + "=") != std::string::npos;
}

/// The program's children that were started with `variable` and have not ended.
std::vector<pid_t> RunningChildrenMarked(e2e::Program& program, const std::string& variable) {
  std::vector<pid_t> marked;
  for (const pid_t child : ChildrenOf(program.pid())) {
    if (StartedWith(child, variable) && StateOf(child).value_or('Z') != 'Z') {
      marked.push_back(child);
    }
  }
  return marked;
}

/// The program's one services' process once it has started (the HTTP worker may run beside it).
pid_t ServicesOf(e2e::Program& program) {
  const std::vector<pid_t> services = RunningChildrenMarked(program, "VPNUI_DEMO_SERVICES_CHANNEL");
  EXPECT_EQ(services.size(), 1u) << "one services' process";
  return services.empty() ? -1 : services.front();
}

std::string LinkOf(const fs::path& path) {
  std::error_code failed;
  return fs::read_symlink(path, failed).string();
}

void Open(Session& s) {
  ASSERT_EQ(s.Tap("MainApp.ShowLocationView"), "MainApp.ShowLocationView");
}

void Leave(Session& s) {
  ASSERT_EQ(s.Tap("LocationView.ClickBack"), "LocationView.ClickBack");
  s.Advance(0.5);
}

// The answers move in real time, the pages on the manual clock.
bool CityBecomes(Session& s, const std::string& city) {
  const auto deadline = std::chrono::steady_clock::now() + e2e::kDeadline;
  while (s.Text("LocationView.m_City") != city) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    s.Frames(1);
  }
  return true;
}

TEST(DemoServicesE2e, TheCatalogueComesFromTheServicesProcessAndTheLocationFollowsTheTunnel) {
  e2e::TempDir dir;
  Session s(DemoArgs(dir.path() / "data"));
  s.ToMainWithCatalogue();
  s.CloseTerms();
  EXPECT_EQ(s.Text("MainView.m_Country"), "de") << "the demo catalogue's recommended server";

  const pid_t services = ServicesOf(s.program());
  const fs::path fds = "/proc/" + std::to_string(services) + "/fd";
  EXPECT_EQ(LinkOf(fds / "0"), "/dev/null") << "the automation's requests are the program's";
  EXPECT_EQ(LinkOf(fds / "1"), "/dev/null") << "the automation's answers are the program's";
  EXPECT_EQ(LinkOf(fds / "2"), LinkOf("/proc/" + std::to_string(s.program().pid()) + "/fd/2"));
  for (const auto& fd : fs::directory_iterator(fds)) {
    if (std::stoi(fd.path().filename().string()) > 2) {
      EXPECT_EQ(LinkOf(fd.path()).rfind("socket:", 0), 0u) << fd.path() << " is " << LinkOf(fd.path());
    }
  }

  Open(s);
  EXPECT_TRUE(CityBecomes(s, "Frankfurt am Main")) << "home while not connected";
  Leave(s);
  ASSERT_EQ(s.Tap("MainView.ClickConnect"), "MainView.ClickConnect");
  s.Advance(3.0);
  ASSERT_EQ(s.Field("MainView.m_ConnectState"), "2") << "connected";
  s.Back();
  s.Advance(0.5);
  Open(s);
  EXPECT_TRUE(CityBecomes(s, "Berlin")) << "the capital of the tunnel's country";
  Leave(s);
  ASSERT_EQ(s.Tap("MainView.ClickConnect"), "MainView.ClickConnect");
  s.Advance(1.0);
  ASSERT_EQ(s.Field("MainView.m_ConnectState"), "0") << "disconnected";
  Open(s);
  EXPECT_TRUE(CityBecomes(s, "Frankfurt am Main")) << "home again once the tunnel has closed";
}

/// Whether the program's own process has mapped a library whose file name starts with `name`.
bool Maps(e2e::Program& program, const std::string& name) {
  std::istringstream maps(ReadAll("/proc/" + std::to_string(program.pid()) + "/maps"));
  for (std::string line; std::getline(maps, line);) {
    if (line.find("/" + name) != std::string::npos) {
      return true;
    }
  }
  return false;
}

bool NoWorkerRuns(e2e::Program& program) {
  const auto deadline = std::chrono::steady_clock::now() + e2e::kDeadline;
  while (!RunningChildrenMarked(program, "VPNUI_HTTP_WORKER_CHANNEL").empty()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(DemoServicesE2e, TransfersRunInAWorkerThatLivesOnlyWhileThereIsSomethingToFetch) {
  e2e::TempDir dir;
  Session s(DemoArgs(dir.path() / "data"));
  s.ToMainWithCatalogue();
  s.CloseTerms();
  EXPECT_EQ(s.Text("MainView.m_Country"), "de") << "the catalogue came";
  EXPECT_TRUE(NoWorkerRuns(s.program())) << "the worker leaves once idle, with no frame run";
  Open(s);
  EXPECT_TRUE(CityBecomes(s, "Frankfurt am Main")) << "a new worker fetches the location";
  EXPECT_TRUE(NoWorkerRuns(s.program()));
  for (const char* library : {"libcurl", "libssl", "libcrypto"}) {
    EXPECT_FALSE(Maps(s.program(), library)) << library << " stays out of the program's own process";
  }
}

TEST(DemoServicesE2e, TheServicesProcessEndsWithTheProgramHoweverItEnds) {
  struct Row {
    const char* name;
    std::function<void(e2e::Program&)> end;
    bool waited_for;  ///< the program itself waits for its child before it ends
  };
  const Row rows[] = {
      {"quit", [](e2e::Program& p) { EXPECT_TRUE(p.call("quit").ok()); }, true},
      {"the automation's end of input", [](e2e::Program& p) { p.close_stdin(); }, true},
      {"SIGTERM", [](e2e::Program& p) { p.send_signal(SIGTERM); }, true},
      {"SIGKILL", [](e2e::Program& p) { p.send_signal(SIGKILL); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    e2e::TempDir dir;
    Session s(DemoArgs(dir.path() / "data"));
    s.ToMainWithCatalogue();
    const pid_t services = ServicesOf(s.program());
    ASSERT_GT(services, 0);
    ASSERT_EQ(StateOf(services).value_or('?') == 'Z', false) << "running while the program runs";
    row.end(s.program());
    const e2e::Ending ending = s.program().wait_end();
    if (row.waited_for) {
      EXPECT_TRUE(ending.exited) << s.program().stderr_text();
      EXPECT_EQ(ending.status, 0);
      EXPECT_EQ(StateOf(services), std::nullopt) << "waited for by the program before it ended";
    } else {
      EXPECT_EQ(ending.signal, SIGKILL);
      EXPECT_TRUE(Ends(services)) << "killed when the program was";
    }
  }
}

/// A copy of the program as installed (PREFIX/bin, PREFIX/share/vpnui) whose demo folder is the test's.
class InstalledCopy {
 public:
  explicit InstalledCopy(const fs::path& prefix) : program_(prefix / "bin" / "vpnui"), demo_(prefix / "share/vpnui/demo") {
    const fs::path built = e2e::program_path().parent_path();
    fs::create_directories(prefix / "bin");
    fs::create_directories(demo_);
    for (const char* file : {"vpnui", "vpnui-window.so", "vpnui-demo.so"}) {
      fs::copy_file(built / file, prefix / "bin" / file);
    }
    const fs::path assets = e2e::source_dir() / "assets";
    fs::create_directory_symlink(assets / "layouts", prefix / "share/vpnui/layouts");
    fs::create_directory_symlink(assets / "host", prefix / "share/vpnui/host");
    fs::create_directory_symlink(fs::path(VPNUI_BINARY_DIR) / "assets", prefix / "share/vpnui/pictures");
  }
  const fs::path& program() const { return program_; }
  const fs::path& demo() const { return demo_; }

 private:
  fs::path program_;
  fs::path demo_;
};

/// Whether any process runs `program` (its own copy, so the test's alone).
bool AnyProcessRuns(const fs::path& program) {
  std::error_code failed;
  for (const auto& entry : fs::directory_iterator("/proc", failed)) {
    if (LinkOf(entry.path() / "exe") == program.string()) {
      return true;
    }
  }
  return false;
}

TEST(DemoServicesE2e, AFaultOfTheServicesFilesEndsTheStartWithOneLineAndLeavesNoProcess) {
  e2e::TempDir dir;
  const InstalledCopy copy(dir.path() / "prefix");
  const fs::path catalogue = copy.demo() / "catalogue.json";
  struct Row {
    const char* name;
    std::function<void()> make;
    std::string line;  ///< the start of the one line on stderr
  };
  const Row rows[] = {
      {"no catalogue", [] {}, "vpnui: demo services: " + catalogue.string() + ": cannot be read: No such file or directory\n"},
      {"a catalogue that is not JSON", [&catalogue] { std::ofstream(catalogue) << "<html>"; },
       "vpnui: demo services: demo catalogue is not a JSON object: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.make();
    const fs::path data = dir.path() / "data";
    const e2e::Run run = e2e::run_program_file(copy.program(), {"--headless", "--data-dir", data.string()});
    EXPECT_TRUE(run.ending.exited);
    EXPECT_EQ(run.ending.status, 2) << run.err;
    EXPECT_EQ(run.out, "");
    // One line of ours among others: a sanitizer build reports its suppressions at exit.
    const std::size_t at = ("\n" + run.err).find("\n" + row.line);
    ASSERT_NE(at, std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(data)) << "nothing written";
    EXPECT_FALSE(AnyProcessRuns(copy.program())) << "the services' process ended with the program";
  }
}

TEST(DemoServicesE2e, TheServicesProcessMarkerInAUsersEnvironmentIsRefusedWithOneLine) {
  e2e::TempDir dir;
  const fs::path data = dir.path() / "data";
  const e2e::Run run =
      e2e::run_program({"--headless", "--data-dir", data.string()}, {"VPNUI_DEMO_SERVICES_CHANNEL=3"});
  EXPECT_TRUE(run.ending.exited);
  EXPECT_EQ(run.ending.status, 2) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(("\n" + run.err)
                .find("\nvpnui: VPNUI_DEMO_SERVICES_CHANNEL is set, but names no channel from a program that started "
                      "this one: it is only for the demo services' process the program starts\n"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(data)) << "nothing written";
}

}  // namespace
