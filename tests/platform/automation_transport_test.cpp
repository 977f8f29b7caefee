// The unix-socket channel of the automation interface: where it may listen, how bytes become request
// lines, one client after another.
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

#include "platform/automation/transport.hpp"

namespace {

namespace fs = std::filesystem;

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
}

TEST_F(SocketDir, SplitsBytesIntoLinesAndServesOneClientAfterAnother) {
  auto transport = platform::make_unix_socket_transport(dir_ / "s");
  const int first = connect_to(dir_ / "s");
  write_all(first, "{\"id\":1}\r\n\n   \n{\"id\":");
  platform::Received got = receive_lines(*transport, 1);
  EXPECT_TRUE(got.new_client);
  EXPECT_EQ(got.lines, std::vector<std::string>{"{\"id\":1}"});
  write_all(first, "2}\n{\"id\":3}");
  got = receive_lines(*transport, 1);
  EXPECT_EQ(got.lines, std::vector<std::string>{"{\"id\":2}"});

  transport->send("{\"id\":2,\"ok\":true}");
  char answer[64] = {};
  ASSERT_GT(::recv(first, answer, sizeof answer - 1, 0), 0);
  EXPECT_STREQ(answer, "{\"id\":2,\"ok\":true}\n");

  // A second client waits while the first is served; the first's unfinished last line counts when it goes.
  const int second = connect_to(dir_ / "s");
  write_all(second, "{\"id\":4}\n");
  ::close(first);
  got = receive_lines(*transport, 1);
  EXPECT_EQ(got.lines, std::vector<std::string>{"{\"id\":3}"});
  EXPECT_FALSE(got.new_client);
  got = receive_lines(*transport, 1);
  EXPECT_TRUE(got.new_client);
  EXPECT_EQ(got.lines, std::vector<std::string>{"{\"id\":4}"});
  EXPECT_FALSE(transport->finished()) << "the socket outlives its clients";
  ::close(second);
}

}  // namespace
