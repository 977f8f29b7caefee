// The exec host channel against real child processes: bash scripts that speak (and break) the host protocol,
// and the example host in tools/host.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

#include "engine/core/log.hpp"
#include "engine/host/host_channel.hpp"
#include "engine/host/host_protocol.hpp"
#include "platform/host/exec_host.hpp"

namespace {

using engine::HostArg;
using engine::HostMessage;
namespace fs = std::filesystem;

// Gives each test its own folder for the script and its output. Messages and log lines are
// gathered in messages_ and log_ across polls, because a child process delivers them at times the
// test cannot predict.
class ExecHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Log::instance().take();
    // Process id plus test name keeps test programs running side by side out of each other's
    // folders. Removing the folder first clears what an earlier run with the same id may have
    // left.
    dir_ = fs::path(::testing::TempDir()) / ("vpnui_exec_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The command that runs `script` with bash; DIR in the script is this test's folder.
  std::string host_command(const std::string& script) {
    const fs::path path = dir_ / "host.sh";
    std::ofstream(path) << "DIR='" << dir_.string() << "'\n" << script;
    // The leading exec makes bash take the place of the shell that runs the command, so exit
    // statuses and signals concern the script itself and not a shell around it.
    return "exec bash '" + path.string() + "'";
  }

  // Polls until `done` holds, waiting on the channel's descriptor; fails after a generous deadline.
  void pump(platform::ExecHost& host, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      // A fatal assertion in a helper returns from the helper, not from the calling test.
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "condition not reached";
      // After the host exits, wait_fd() is -1 and zero descriptors are passed, so ::poll just
      // sleeps for 20 ms. The same limit makes the loop look at `done` again while a live host is
      // silent.
      pollfd ready{host.wait_fd(), POLLIN, 0};
      ::poll(&ready, host.wait_fd() >= 0 ? 1 : 0, 20);
      std::vector<HostMessage> out;
      host.poll(0.0, out);
      messages_.insert(messages_.end(), std::make_move_iterator(out.begin()), std::make_move_iterator(out.end()));
      // Moves lines from the shared log into log_. A test that reads the log directly after pump()
      // sees just what was written since the last round.
      const std::vector<std::string> lines = engine::Log::instance().take();
      log_.insert(log_.end(), lines.begin(), lines.end());
    }
  }

  bool logged(std::string_view part) const {
    return std::any_of(log_.begin(), log_.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
  }

  bool received(std::string_view name) const {
    return std::any_of(messages_.begin(), messages_.end(),
                       [&](const HostMessage& message) { return message.message == name; });
  }

  // Calls a method without arguments and expects a HostCallError whose text contains `reason`. A
  // call that returns normally is recorded as a failure too.
  static void expect_call_fails(platform::ExecHost& host, std::string_view reason) {
    try {
      host.call("share", {});
      ADD_FAILURE() << "no HostCallError";
    } catch (const engine::HostCallError& error) {
      EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
    }
  }

  fs::path dir_;
  std::vector<HostMessage> messages_;
  std::vector<std::string> log_;
};

TEST_F(ExecHostTest, DeliversGoodLinesLogsBadOnesAndNoticesTheExit) {
  // The script waits for one call, then sends one sample of each kind: bad JSON, a foreign object,
  // blank lines, a CRLF ending, a numeric payload, a missing payload, and a last line without a
  // newline. It then exits with 3.
  platform::ExecHost host(host_command(R"(
IFS= read -r line
printf '%s\n' "$line" > "$DIR/received"
printf 'garbage\n'
printf '{"object":"Elsewhere","message":"Stray","payload":"x"}\n'
printf '\n  \n'
printf '{"object":"AndroidHelper","message":"ConnectCallback","payload":"{\\"tp\\":1}"}\r\n'
printf '{"object":"AndroidHelper","message":"SpeedCallback","payload":5}\n'
printf '{"object":"AndroidHelper","message":"GetSdkInfo"}\n'
printf '{"object":"AndroidHelper","message":"NoSuchCallback","payload":"p"}'
exit 3
)"));
  ASSERT_GE(host.wait_fd(), 0);
  const std::vector<HostArg> args{std::string(R"({"c":"de","i":"10.0.0.1","p":443})")};
  host.call("connectVpn", args);
  pump(host, [&] { return logged("host exited with status 3"); });

  // Messages for any object are passed on as they came: the engine's delivery judges them.
  ASSERT_EQ(messages_.size(), 4u);
  EXPECT_EQ(messages_[0].object, "Elsewhere");
  EXPECT_EQ(messages_[0].message, "Stray");
  EXPECT_EQ(messages_[1].message, "ConnectCallback");
  EXPECT_EQ(messages_[1].payload, R"({"tp":1})");
  EXPECT_EQ(messages_[2].message, "GetSdkInfo");
  EXPECT_EQ(messages_[2].payload, "");
  EXPECT_EQ(messages_[3].message, "NoSuchCallback");
  EXPECT_EQ(messages_[3].payload, "p");

  // Three lines in all: two refusals and the exit. Blank lines are skipped silently, and the
  // unterminated last line is delivered rather than reported.
  EXPECT_EQ(log_.size(), 3u);
  EXPECT_TRUE(logged("host line refused: malformed JSON")) << "garbage";
  EXPECT_TRUE(logged("line skipped: garbage"));
  EXPECT_TRUE(logged("host line refused: payload: expected a string, got 5"));
  EXPECT_EQ(std::count_if(log_.begin(), log_.end(),
                          [](const std::string& l) { return l.find("exited") != std::string::npos; }),
            1);

  std::ifstream file(dir_ / "received");
  std::stringstream got;
  got << file.rdbuf();
  // The child must receive exactly the encoded call and one newline, since its `read` takes a
  // single line.
  EXPECT_EQ(got.str(), engine::host_call_line("connectVpn", args) + "\n");

  EXPECT_EQ(host.wait_fd(), -1);
  expect_call_fails(host, "the host has exited");
  // The second attempt shows that the failure is lasting. The empty poll and log below show that
  // the exit is reported once and that failed calls add no lines.
  expect_call_fails(host, "the host has exited");
  std::vector<HostMessage> out;
  host.poll(0.0, out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(engine::Log::instance().take().empty());
}

TEST_F(ExecHostTest, AHostThatClosesItsInputFailsCallsWithoutEndingTheProgram) {
  // The script closes its input before it prints Ready, so once Ready arrives the pipe has no
  // reader. The sleep keeps the process alive, so the call fails for the closed input and not for
  // an exit.
  platform::ExecHost host(host_command(R"(
exec 0<&-
printf '{"object":"AndroidHelper","message":"Ready"}\n'
exec sleep 30
)"));
  pump(host, [&] { return received("Ready"); });
  expect_call_fails(host, "the host's input is closed");
  expect_call_fails(host, "the host's input is closed");
  sigset_t pending;
  sigpending(&pending);
  // Writing to a pipe without a reader raises SIGPIPE, which ends a process by default. Reaching
  // this line shows that it did not, and none may be left pending to strike later.
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST_F(ExecHostTest, AHostThatStopsReadingFailsTheCallAfterTheStallTime) {
  platform::ExecHost host(host_command(R"(
printf '{"object":"AndroidHelper","message":"Ready"}\n'
exec sleep 30
)"),
                          100);
  // Waiting for Ready makes sure the child has started and has gone on to sleep, so the 100 ms
  // stall time measures a host that is not reading, not one still starting.
  pump(host, [&] { return received("Ready"); });
  // 256 KiB is more than the 64 KiB a Linux pipe holds by default, so the write cannot finish
  // while the child leaves its input unread.
  const std::vector<HostArg> big{std::string(256 * 1024, 'x')};
  try {
    host.call("UMOnEvent", big);
    ADD_FAILURE() << "no HostCallError";
  } catch (const engine::HostCallError& error) {
    EXPECT_NE(std::string(error.what()).find("has not read its input for 100 ms"), std::string::npos) << error.what();
  }
  // After a stall the input stays closed, so even a short call is refused with a different reason.
  expect_call_fails(host, "the host's input is closed");
}

TEST_F(ExecHostTest, DropsOverlongLinesAndKeepsReading) {
  // 1100000 bytes without a newline exceed the limit of 1048576. The overlong line is dropped with
  // one log entry, and reading resumes after its newline, so both Before and After arrive.
  platform::ExecHost host(host_command(R"(
printf '{"object":"AndroidHelper","message":"Before"}\n'
head -c 1100000 /dev/zero | tr '\0' a
printf '\n{"object":"AndroidHelper","message":"After"}\n'
exit 0
)"));
  pump(host, [&] { return logged("host exited with status 0"); });
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0].message, "Before");
  EXPECT_EQ(messages_[1].message, "After");
  EXPECT_TRUE(logged("host line longer than 1048576 bytes dropped"));
  EXPECT_EQ(log_.size(), 2u);
}

TEST_F(ExecHostTest, AFloodingHostIsReadABoundedAmountAPollAndNothingIsLost) {
  const std::string line = R"({"object":"AndroidHelper","message":"SpeedCallback","payload":"{}"})";
  platform::ExecHost host(host_command("yes '" + line + "' | head -n 100000\nexit 0\n"));
  pollfd ready{host.wait_fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&ready, 1, 5000), 1);
  // Gives the child time to fill the pipe, so the first poll meets a backlog and its limit is put
  // to the test.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::vector<HostMessage> first;
  host.poll(0.0, first);
  EXPECT_GT(first.size(), 0u);
  // Each line is 67 characters plus a newline, so one poll may deliver about kPollBytes / 68
  // messages. The extra one allows for rounding.
  EXPECT_LE(first.size(), platform::ExecHost::kPollBytes / (line.size() + 1) + 1);
  messages_ = std::move(first);
  // Counting starts with the first poll's messages, so the total must reach exactly 100000. A lost
  // or doubled line would keep the condition false until the deadline.
  pump(host, [&] { return messages_.size() == 100000 && logged("host exited with status 0"); });
}

TEST_F(ExecHostTest, DestructionEndsAHostThatIgnoresItsInputAndTerm) {
  pid_t pid = 0;
  {
    // An ignored signal stays ignored across exec, and sleep does not read its input, so neither
    // closing the pipe nor SIGTERM ends this child. exec also keeps the process id, so the
    // reported `$$` is the id of the sleep.
    platform::ExecHost host(host_command(R"(
trap '' TERM
printf '{"object":"AndroidHelper","message":"Pid","payload":"%s"}\n' "$$"
exec sleep 60
)"));
    pump(host, [&] { return received("Pid"); });
    pid = static_cast<pid_t>(std::stoi(messages_.back().payload));
    // Signal 0 sends nothing and only asks whether the process exists.
    ASSERT_EQ(::kill(pid, 0), 0);
  }
  // The host was destroyed at the end of the inner block. ESRCH shows that the child was also
  // waited for, as an unreaped process would still be found. Signal 9 in the log is SIGKILL, the
  // one a process cannot ignore.
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  EXPECT_EQ(engine::Log::instance().take(), std::vector<std::string>{"host was ended by signal 9"});
}

TEST_F(ExecHostTest, ExampleHostConnectsReportsTrafficAndDisconnects) {
  const fs::path script = fs::path(VPNUI_SOURCE_DIR) / "tools/host/example_host.sh";
  platform::ExecHost host("exec bash '" + script.string() + "'");
  // The advert call comes first and must bring no message: the first one received is the answer to
  // connectVpn.
  host.call("showIntAd", std::vector<HostArg>{std::string("start_app")});
  host.call("connectVpn", std::vector<HostArg>{std::string(R"({"c":"de","i":"10.0.0.1","p":443})")});
  const auto count = [&](std::string_view payload) {
    return std::count_if(messages_.begin(), messages_.end(),
                         [&](const HostMessage& m) { return m.payload == payload; });
  };
  pump(host, [&] { return received("SpeedCallback"); });
  ASSERT_GE(messages_.size(), 3u);
  EXPECT_EQ(messages_[0].message, "ConnectCallback");
  EXPECT_EQ(messages_[0].payload, R"({"tp":1})");
  EXPECT_EQ(messages_[1].payload, R"({"tp":2})");
  EXPECT_EQ(messages_[2].message, "SpeedCallback");
  EXPECT_NE(messages_[2].payload.find("\"diffIn\":"), std::string::npos) << messages_[2].payload;
  host.call("disconnectVpn", {});
  // The zero state must also be the last message received, so the script sends no traffic report
  // after it in that batch.
  pump(host, [&] { return count(R"({"tp":0})") == 1; });
  EXPECT_EQ(messages_.back().payload, R"({"tp":0})");
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // log.
  EXPECT_TRUE(log_.empty()) << log_.front();
}

}  // namespace
