// This program run again as a helper process with one channel to it: a pair of connected Unix stream
// sockets. The demo services (demo_process.hpp) and the HTTP worker (http_worker.hpp) each run so, to keep
// libraries, threads and heap the program itself never needs out of its process.
//
// The child is /proc/self/exe started by posix_spawn, its channel on descriptor kChildChannel, told by an
// environment variable that names that descriptor, which it checks is a socket its parent made. Its stdin
// and stdout are /dev/null (the automation's lines are the program's), its stderr is kept for its log
// lines, and no other descriptor of the program reaches it. Its signal mask is empty and every signal has
// its default action. It is killed when the program ends by any means (PR_SET_PDEATHSIG, which follows the
// thread that started it, so the program starts it from the thread that lasts longest).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// Where the child's end of the channel lies.
inline constexpr int kChildChannel = 3;

/// The program's hold on a child it started: its pid and the program's end of the channel.
struct SpawnedChild {
  pid_t pid = -1;
  int channel = -1;
};

/// Runs this program again, with `args` as its arguments and `variable` naming its channel in its
/// environment (an entry of that name the program has is left out). Throws std::runtime_error with one line,
/// "<what>: <reason>", when it cannot be started.
SpawnedChild spawn_self_child(const char* variable, const std::vector<std::string>& args, const std::string& what);

/// In a child, called first thing before any thread starts: false when `variable` is not set. When it is,
/// takes it out of the environment, checks that it names a channel from this process's parent, asks to be
/// killed when the parent ends, and returns true; leaves by _exit(0) when the parent has gone already.
/// Throws std::runtime_error with one line naming `variable` and `whose` ("the demo services' process")
/// when the variable names no such channel.
bool is_child_for(const char* variable, const std::string& whose);

/// Sends all of `bytes` on a socket without raising SIGPIPE; false, with errno set, when it fails.
bool send_all(int fd, std::string_view bytes);

/// How a child ended, from waitpid's status: "exit status 3", "ended by signal 9 (Killed)".
std::string ending_of(int status);

/// "<what>: <strerror(error)>".
std::string errno_text(std::string what, int error);

/// Milliseconds from now to `deadline` for poll: 0 once it has passed.
int remaining_ms(std::chrono::steady_clock::time_point deadline);

/// Waits for the child `pid`, through interruptions; how it ended, or why it could not be waited for.
std::string reap_child(pid_t pid);

}  // namespace platform
