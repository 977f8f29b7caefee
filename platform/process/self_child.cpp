/*
 * Starts the program a second time with one end of a socket pair, and recognises that second run
 * from inside it. The parent keeps the other end; the child believes the variable only after
 * checking the socket behind it. The remaining functions serve the holder of the channel or pid:
 * sending, timing polls, reaping and wording failures. Whoever receives a SpawnedChild has to
 * close its channel and reap its pid.
 */
#include "platform/process/self_child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace platform {
namespace {

/// Whether the channel is a stream socket made by this process's parent, as the program makes it.
bool channel_from_parent() {
  int type = 0;
  socklen_t size = sizeof type;
  if (::getsockopt(kChildChannel, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) {
    return false;
  }
  ucred peer{};
  // getsockopt writes the length it used back into size, so it is set afresh for the larger
  // struct.
  size = sizeof peer;
  // For a socketpair the kernel reports the process that made it, so a channel made by the parent
  // carries the parent's pid.
  return ::getsockopt(kChildChannel, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid == ::getppid();
}

/// This process's environment without `variable`, with it naming the child's channel instead.
std::vector<char*> environment_naming(const char* variable, std::string& marker) {
  // The returned pointers borrow from environ and from marker, so the caller owns marker and must
  // leave both unchanged until the spawn is done.
  marker = std::string(variable) + "=" + std::to_string(kChildChannel);
  std::vector<char*> envp;
  const std::string_view named(variable);
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // The '=' test spares longer names: for variable FOO, FOO=1 is dropped and FOOBAR=1 stays.
    if (!(text.starts_with(named) && text.size() > named.size() && text[named.size()] == '=')) {
      envp.push_back(*entry);
    }
  }
  envp.push_back(marker.data());
  envp.push_back(nullptr);
  return envp;
}

}  // namespace

SpawnedChild spawn_self_child(const char* variable, const std::vector<std::string>& args, const std::string& what) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    throw std::runtime_error(errno_text("cannot make the channel to " + what, errno));
  }
  // Kept off the child's channel number: a descriptor duplicated onto itself would keep its close-on-exec.
  if (ends[1] == kChildChannel) {
    const int moved = ::fcntl(ends[1], F_DUPFD_CLOEXEC, kChildChannel + 1);
    ::close(ends[1]);
    ends[1] = moved;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child runs these actions in the order added: the duplicate comes before the opens and
  // closes below, which could take away the descriptor it is copied from.
  posix_spawn_file_actions_adddup2(&actions, ends[1], kChildChannel);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, kChildChannel + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A blocked mask and ignored signals would otherwise pass through exec into the child.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigfillset(&signals);
  posix_spawnattr_setsigdefault(&attributes, &signals);

  std::error_code unread;
  std::vector<std::string> words{std::filesystem::read_symlink("/proc/self/exe", unread).string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Pointers are taken once words has stopped growing, since a reallocation could move the
  // characters.
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  std::string marker;
  std::vector<char*> envp = environment_naming(variable, marker);

  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(ends[1]);
  // posix_spawn returns its error number rather than setting errno, so the message is made from
  // that value.
  if (spawned != 0) {
    ::close(ends[0]);
    throw std::runtime_error(errno_text("cannot start " + what, spawned));
  }
  return {pid, ends[0]};
}

bool is_child_for(const char* variable, const std::string& whose) {
  const char* named = std::getenv(variable);
  if (named == nullptr) {
    return false;
  }
  // Compared before unsetenv, which may invalidate the string getenv returned.
  const bool ours = std::string_view(named) == std::to_string(kChildChannel);
  ::unsetenv(variable);
  // Noted before the death signal is requested, so a parent lost in between shows as a changed
  // pid.
  const pid_t program = ::getppid();
  if (!ours || !channel_from_parent()) {
    throw std::runtime_error(std::string(variable) +
                             " is set, but names no channel from a program that started this one: it is only for " +
                             whose + " the program starts");
  }
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // A program that ended before the signal was asked for would never send it.
  if (::getppid() != program) {
    ::_exit(0);
  }
  return true;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    // A stream socket may take only part: if 10 bytes are offered and 4 go, the loop sends the
    // other 6.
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

std::string errno_text(std::string what, int error) { return what + ": " + std::strerror(error); }

int remaining_ms(std::chrono::steady_clock::time_point deadline) {
  // Rounded up so that 0.3 ms left gives 1, not a 0 that would make poll return before the
  // deadline; the clamp keeps far deadlines within int.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, 1 << 30));
}

std::string reap_child(pid_t pid) {
  int status = 0;
  pid_t done = 0;
  do {
    done = ::waitpid(pid, &status, 0);
  } while (done < 0 && errno == EINTR);
  return done == pid ? ending_of(status) : errno_text("not waited for", errno);
}

}  // namespace platform
