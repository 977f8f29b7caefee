// Whether the process has a session bus (from its environment and the well-known socket), the stand-in
// address set when it has none, and the environment handed to children without it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/process/session_bus.hpp"

namespace {

namespace fs = std::filesystem;

// Each case picks its runtime directory from a scratch tree made here: one holds a bound Unix
// socket named bus, one a regular file of that name and one nothing, while a fourth name, missing,
// is never created. The directory carries the process id, so test processes running side by side
// don't delete each other's tree.
class SessionBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("vpnui_bus_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "with-socket");
    fs::create_directories(dir_ / "with-file");
    fs::create_directories(dir_ / "empty");
    std::ofstream(dir_ / "with-file" / "bus") << "not a socket";
    listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener_, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (dir_ / "with-socket" / "bus").string();
    // sun_path is a fixed array and the copy below takes size() + 1 bytes, so the path must be
    // strictly shorter than the array to leave room for its terminator. A long temporary directory
    // fails here instead of writing past the end.
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Binding is what creates the socket file. There is no listen(), so a connection would be
    // refused, and the rows expecting a bus here hold for a socket that merely exists.
    ASSERT_EQ(::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  }
  void TearDown() override {
    ::close(listener_);
    fs::remove_all(dir_);
  }
  std::string dir(const char* name) const { return (dir_ / name).string(); }

  fs::path dir_;
  int listener_ = -1;
};

TEST_F(SessionBusTest, ABusIsThereWhenAnAddressIsNamedOrTheRuntimeDirHoldsItsSocket) {
  struct Row {
    const char* name;
    std::optional<std::string> address;
    std::optional<std::string> runtime_dir;
    bool has_bus;
  };
  // A non-empty address settles the answer by itself, even with an empty runtime directory beside
  // it. An empty one counts as unset, and the runtime directory then decides.
  const Row rows[] = {
      {"nothing set", std::nullopt, std::nullopt, false},
      {"an address", "unix:path=/run/user/1000/bus", std::nullopt, true},
      {"an address that may not answer", "unix:path=/nonexistent", dir("empty"), true},
      {"an empty address, no runtime dir", "", std::nullopt, false},
      {"an empty address, the socket there", "", dir("with-socket"), true},
      {"the runtime dir's socket", std::nullopt, dir("with-socket"), true},
      {"a runtime dir without one", std::nullopt, dir("empty"), false},
      {"a file where the socket belongs", std::nullopt, dir("with-file"), false},
      {"a runtime dir that does not exist", std::nullopt, dir("missing"), false},
      {"an empty runtime dir", std::nullopt, "", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(platform::has_session_bus({row.address, row.runtime_dir}), row.has_bus) << row.name;
  }
}

// The process's environment, saved and restored around each case.
class SessionBusEnvironmentTest : public SessionBusTest {
 protected:
  void SetUp() override {
    SessionBusTest::SetUp();
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"}) {
      if (const char* value = std::getenv(name); value != nullptr) {
        // The value is copied into a string before unsetenv, after which getenv's pointer may no
        // longer be used.
        saved_.emplace_back(name, value);
      }
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("XDG_RUNTIME_DIR");
    // Both names are unset first, so a variable that a case set but that was absent at the start
    // stays absent.
    for (const auto& [name, value] : saved_) {
      ::setenv(name.c_str(), value.c_str(), 1);
    }
    SessionBusTest::TearDown();
  }

  // The prefix includes the equals sign, so a longer name that begins the same way doesn't match.
  // An entry with an empty value gives an empty string, an absent one nullopt.
  static std::optional<std::string> child_value(std::string_view name) {
    const std::string prefix = std::string(name) + "=";
    for (char* entry : platform::child_environment()) {
      if (entry != nullptr && std::string_view(entry).starts_with(prefix)) {
        return std::string(entry + prefix.size());
      }
    }
    return std::nullopt;
  }

  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(SessionBusEnvironmentTest, WithoutABusTheStandInIsSetForThisProcessButNotForItsChildren) {
  ::setenv("XDG_RUNTIME_DIR", dir("empty").c_str(), 1);
  ::setenv("VPNUI_BUS_TEST_OTHER", "kept", 1);
  EXPECT_TRUE(platform::keep_session_bus_from_launching());
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
  EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), platform::kNoSessionBusAddress);
  // The address is withheld from children while this process still has it; the two checks after it
  // show that other variables pass through unchanged.
  EXPECT_EQ(child_value("DBUS_SESSION_BUS_ADDRESS"), std::nullopt);
  EXPECT_EQ(child_value("XDG_RUNTIME_DIR"), dir("empty"));
  EXPECT_EQ(child_value("VPNUI_BUS_TEST_OTHER"), "kept");
  ::unsetenv("VPNUI_BUS_TEST_OTHER");
}

TEST_F(SessionBusEnvironmentTest, AProcessWithABusKeepsItsAddressAndHandsItOn) {
  const char* address = "unix:path=/run/user/1000/bus";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
  EXPECT_FALSE(platform::keep_session_bus_from_launching());
  EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), address);
  EXPECT_EQ(child_value("DBUS_SESSION_BUS_ADDRESS"), address);
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::setenv("XDG_RUNTIME_DIR", dir("with-socket").c_str(), 1);
  // The socket in the runtime directory is enough here, and the address variable is left unset,
  // not filled in from it.
  EXPECT_FALSE(platform::keep_session_bus_from_launching());
  EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
}

}  // namespace
