// The channels of the automation interface: where the unix socket may listen, how bytes become request
// lines (and how an over-long one is dropped), one client after another, and answers that never hold up the
// loop when a client stops reading.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "platform/automation/line_splitter.hpp"
#include "platform/automation/transport.hpp"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<platform::RequestLine>;

class SocketDir : public ::testing::Test {
 protected:
  SocketDir() {
    std::string pattern = (fs::temp_directory_path() / "vpnui-transport-XXXXXX").string();
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  ~SocketDir() override { fs::remove_all(dir_); }
  fs::path dir_;
};

int connect_to(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  return fd;
}

void write_all(int fd, std::string_view bytes) {
  ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

/// Receives until `want` lines have come (or a new client shows), waiting on the transport's descriptors
/// with a deadline.
platform::Received receive_lines(platform::AutomationTransport& transport, std::size_t want) {
  platform::Received all;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (all.lines.size() < want && std::chrono::steady_clock::now() < deadline) {
    std::vector<pollfd> fds;
    for (int fd : transport.wait_fds()) {
      fds.push_back({fd, POLLIN, 0});
    }
    ::poll(fds.data(), fds.size(), 100);
    platform::Received got = transport.receive();
    all.new_client = all.new_client || got.new_client;
    all.lines.insert(all.lines.end(), got.lines.begin(), got.lines.end());
  }
  return all;
}

TEST_F(SocketDir, ListensOnlyWhereNoOtherFileIsAndOnlyForThisUser) {
  const fs::path file = dir_ / "taken";
  std::ofstream(file) << "keep me";
  try {
    platform::make_unix_socket_transport(file);
    FAIL() << "listened over a regular file";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "--automation unix:" + file.string() + ": exists and is not a socket");
  }
  EXPECT_TRUE(fs::is_regular_file(file));

  const fs::path long_path = dir_ / std::string(120, 's');
  EXPECT_THROW(platform::make_unix_socket_transport(long_path), std::runtime_error);

  const fs::path socket_path = dir_ / "s";
  {
    auto first = platform::make_unix_socket_transport(socket_path);
    struct stat info {};
    ASSERT_EQ(::stat(socket_path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0077, 0u);
  }
  EXPECT_FALSE(fs::exists(socket_path)) << "the socket file goes with the transport";

  // A socket file left behind by a run that crashed is replaced.
  const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(stale);
  ASSERT_TRUE(fs::exists(socket_path));
  EXPECT_NO_THROW(platform::make_unix_socket_transport(socket_path));

  // A socket another run is listening on is left to it, and still answers.
  auto live = platform::make_unix_socket_transport(socket_path);
  try {
    platform::make_unix_socket_transport(socket_path);
    FAIL() << "took over a live socket";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "--automation unix:" + socket_path.string() + ": another program is listening on it");
  }
  const int client = connect_to(socket_path);
  write_all(client, "{\"id\":1}\n");
  EXPECT_EQ(receive_lines(*live, 1).lines, Lines{"{\"id\":1}"});
  ::close(client);
}

TEST(LineSplitter, KeepsLinesUpToTheCapAndDropsLongerOnesAsTheyCome) {
  const std::size_t cap = platform::kMaxRequestLine;
  const std::string full(cap, 'x');
  struct Row {
    const char* name;
    std::vector<std::string> pieces;
    Lines lines;
  };
  const std::vector<Row> rows = {
      {"a line of exactly the cap", {full + "\n"}, {full}},
      {"the cap and a carriage return", {full + "\r\n"}, {full}},
      {"the carriage return in the next piece", {full, "\r", "\n"}, {full}},
      {"one byte over", {full + "y\nok\n"}, {std::nullopt, "ok"}},
      {"over, line end later", {full, "yy", std::string(70000, 'z'), "z\nok\n"}, {std::nullopt, "ok"}},
      {"over, never ended", {full, "y", std::string(3 * cap, 'z')}, {std::nullopt}},
      {"a carriage return that is not the last byte", {full + "\rx\n"}, {std::nullopt}},
      {"short lines around a long one", {"a\n" + full + full + "\nb\n"}, {"a", std::nullopt, "b"}},
  };
  for (const Row& row : rows) {
    platform::LineSplitter splitter;
    Lines lines;
    for (const std::string& piece : row.pieces) {
      splitter.add(piece, lines);
    }
    EXPECT_EQ(lines, row.lines) << row.name;
  }

  // A dropped line ends with its line end: the stream ending inside it adds nothing more.
  platform::LineSplitter splitter;
  Lines lines;
  splitter.add(full + "y", lines);
  splitter.finish(lines);
  EXPECT_EQ(lines, Lines{std::nullopt});
}

/// Makes the client's receive buffer small, so that answers back up after a little.
void shrink_receive_buffer(int fd) {
  const int size = 4096;
  ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size), 0);
}

TEST_F(SocketDir, AClientThatStopsReadingIsDisconnectedWithoutHoldingUpTheLoop) {
  engine::Log::instance().take();
  auto transport = platform::make_unix_socket_transport(dir_ / "s");
  const int idle = connect_to(dir_ / "s");
  shrink_receive_buffer(idle);
  write_all(idle, "{\"id\":1}\n");
  ASSERT_EQ(receive_lines(*transport, 1).lines.size(), 1u);

  // Every send returns at once; the answers pile up in the transport until its bound is passed.
  const std::string answer(64 * 1024, 'a');
  std::size_t sent = 0;
  while (engine::Log::instance().lines().empty() && sent < 2 * platform::kMaxWaitingAnswers / answer.size()) {
    transport->send(answer);
    ++sent;
  }
  EXPECT_GE(sent * answer.size(), platform::kMaxWaitingAnswers);
  const std::vector<std::string> log = engine::Log::instance().take();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].starts_with("automation: client left ")) << log[0];
  EXPECT_TRUE(log[0].ends_with(" bytes of answers unread; disconnected")) << log[0];
  EXPECT_FALSE(transport->sending());

  // The idle client sees its connection end after what the kernel held; the next client is served.
  char buffer[65536];
  ssize_t got = 0;
  while ((got = ::recv(idle, buffer, sizeof buffer, 0)) > 0) {
  }
  EXPECT_EQ(got, 0);
  ::close(idle);
  const int next = connect_to(dir_ / "s");
  write_all(next, "{\"id\":2}\n");
  const platform::Received fresh = receive_lines(*transport, 1);
  EXPECT_TRUE(fresh.new_client);
  EXPECT_EQ(fresh.lines, Lines{"{\"id\":2}"});
  ::close(next);
}

TEST_F(SocketDir, AnAnswerLargerThanTheSocketTakesGoesOutAsTheClientReads) {
  auto transport = platform::make_unix_socket_transport(dir_ / "s");
  const int client = connect_to(dir_ / "s");
  shrink_receive_buffer(client);
  write_all(client, "{\"id\":1}\n");
  ASSERT_EQ(receive_lines(*transport, 1).lines.size(), 1u);

  std::string answer(4 << 20, 'a');
  answer.back() = 'z';
  transport->send(answer);
  EXPECT_TRUE(transport->sending()) << "four megabytes do not fit in the socket at once";

  // The loop's part: come back while answers wait. The client's part: read until the line end.
  std::string read;
  char buffer[65536];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!read.ends_with('\n') && std::chrono::steady_clock::now() < deadline) {
    transport->receive();
    const ssize_t got = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0) {
      read.append(buffer, static_cast<std::size_t>(got));
    }
  }
  EXPECT_EQ(read.size(), answer.size() + 1);
  EXPECT_EQ(read, answer + "\n");
  EXPECT_FALSE(transport->sending());
  ::close(client);
}

TEST_F(SocketDir, SplitsBytesIntoLinesAndServesOneClientAfterAnother) {
  auto transport = platform::make_unix_socket_transport(dir_ / "s");
  const int first = connect_to(dir_ / "s");
  write_all(first, "{\"id\":1}\r\n\n   \n{\"id\":");
  platform::Received got = receive_lines(*transport, 1);
  EXPECT_TRUE(got.new_client);
  EXPECT_EQ(got.lines, Lines{"{\"id\":1}"});
  write_all(first, "2}\n{\"id\":3}");
  got = receive_lines(*transport, 1);
  EXPECT_EQ(got.lines, Lines{"{\"id\":2}"});

  transport->send("{\"id\":2,\"ok\":true}");
  char answer[64] = {};
  ASSERT_GT(::recv(first, answer, sizeof answer - 1, 0), 0);
  EXPECT_STREQ(answer, "{\"id\":2,\"ok\":true}\n");

  // A second client waits while the first is served; the first's unfinished last line counts when it goes.
  const int second = connect_to(dir_ / "s");
  write_all(second, "{\"id\":4}\n");
  ::close(first);
  got = receive_lines(*transport, 1);
  EXPECT_EQ(got.lines, Lines{"{\"id\":3}"});
  EXPECT_FALSE(got.new_client);
  got = receive_lines(*transport, 1);
  EXPECT_TRUE(got.new_client);
  EXPECT_EQ(got.lines, Lines{"{\"id\":4}"});
  EXPECT_FALSE(transport->finished()) << "the socket outlives its clients";
  ::close(second);
}

}  // namespace
