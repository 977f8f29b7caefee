// The real binary against drivers that misbehave: a long advance that a stop signal must still end, a
// driver that stops reading its answers, a request line without end, and a second program given a socket
// that is in use.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/program.hpp"

namespace {

using e2e::Program;

// Puts a driver that breaks its side of the contract in front of the program and checks that it
// still ends with status 0, or carries on. Three tests talk over stdin and stdout with the
// arguments from manual_args, which puts a test's extra options after the common ones; the last
// uses a Unix socket. Before a signal goes to a busy program, wait_stdin_taken makes sure the
// requests have been taken from stdin, so the signal cannot overtake them.
std::vector<std::string> manual_args(const e2e::TempDir& dir, std::vector<std::string> more = {}) {
  std::vector<std::string> args{"--headless", "--clock", "manual", "--automation", "stdio", "--host", "record",
                                "--data-dir", (dir.path() / "data").string()};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(DriverLimitsE2e, AStopSignalEndsALongAdvanceBetweenFrames) {
  e2e::TempDir dir;
  Program p(manual_args(dir, {"--fps", "1000"}));
  p.call("advance", R"("frames":1)");
  // 10000 s at 1000 frames a second is ten million frames, far more than should run before the
  // signal comes. The answer must carry id 50 and ok false, so the interrupted request is answered
  // and not dropped.
  p.send_line(R"({"id":50,"cmd":"advance","seconds":10000})");
  ASSERT_TRUE(p.wait_stdin_taken());
  p.send_signal(SIGTERM);
  const e2e::Answer a = p.next_answer();
  EXPECT_EQ(a.id(), 50);
  EXPECT_FALSE(a.ok()) << a.line();
  EXPECT_TRUE(a.text("error").starts_with("advance stopped after ")) << a.line();
  const e2e::Ending end = p.wait_end();
  EXPECT_TRUE(end.exited) << "ended by signal " << end.signal;
  EXPECT_EQ(end.status, 0);
}

TEST(DriverLimitsE2e, ADriverThatStopsReadingNeitherFreezesTheLoopNorHoldsItForEver) {
  // More answers than a pipe holds, none of them read.
  std::string requests;
  for (int id = 1; id <= 2000; ++id) {
    requests += R"({"id":)" + std::to_string(id) + R"(,"cmd":"tree"})" + "\n";
  }
  // send_line ends the line itself, so the last newline goes; otherwise an empty line would
  // follow.
  requests.pop_back();

  e2e::TempDir dir;
  {
    Program p(manual_args(dir));
    p.send_line(requests);
    ASSERT_TRUE(p.wait_stdin_taken());
    p.send_signal(SIGTERM);
    const e2e::Ending end = p.wait_end();
    EXPECT_TRUE(end.exited) << "ended by signal " << end.signal;
    EXPECT_EQ(end.status, 0);
  }
  {
    // This run gets no signal: the program has to give up by itself after 5 s. The block above has
    // already ended its Program, so both can use the same data directory.
    Program p(manual_args(dir));
    p.send_line(requests);
    EXPECT_TRUE(p.wait_for_stderr("automation: the driver took no answer bytes from stdout for 5 s; ending"))
        << p.stderr_text();
    const e2e::Ending end = p.wait_end();
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0);
  }
}

TEST(DriverLimitsE2e, ARequestLineOverTheCapIsRefusedAndTheSessionGoesOn) {
  e2e::TempDir dir;
  Program p(manual_args(dir));
  // 2 << 20 is 2097152 bytes of padding, twice the cap of 1048576. The refusal has a null id
  // although the line says 1, as the line is dropped whole.
  p.send_line(R"({"id":1,"cmd":"tree","pad":")" + std::string(2 << 20, 'x') + R"("})");
  const e2e::Answer refused = p.next_answer();
  EXPECT_EQ(refused.line(), R"({"id":null,"ok":false,"error":"request line longer than 1048576 bytes; dropped"})");
  EXPECT_EQ(p.call("advance", R"("frames":60)").number("time"), 1.0);
}

// Tells a live listener from a socket file left behind, for which connect fails. The zeroed
// address and a copy limit one byte short of the buffer keep sun_path terminated.
bool answers_on(const std::filesystem::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

TEST(DriverLimitsE2e, ASecondProgramLeavesALiveSocketAlone) {
  e2e::TempDir dir;
  const std::filesystem::path socket_path = dir.path() / "vpnui.sock";
  const std::string channel = "unix:" + socket_path.string();
  Program first({"--headless", "--clock", "manual", "--automation", channel, "--host", "record", "--data-dir",
                 (dir.path() / "data").string(), "--verbose"});
  ASSERT_TRUE(first.wait_for_stderr("automation: listening on " + channel)) << first.stderr_text();

  // Has its own data directory, so the two programs share nothing but the socket.
  const e2e::Run second = e2e::run_program({"--headless", "--clock", "manual", "--automation", channel, "--host",
                                            "record", "--data-dir", (dir.path() / "data2").string()});
  EXPECT_EQ(second.ending.status, 2);
  EXPECT_EQ(second.err, "vpnui: --automation " + channel + ": another program is listening on it\n");
  EXPECT_TRUE(answers_on(socket_path)) << "the first program's socket is still there";
  first.send_signal(SIGTERM);
  EXPECT_EQ(first.wait_end().status, 0);
}

}  // namespace
