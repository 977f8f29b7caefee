/*
 * Starts a child process with its three standard streams on pipes, exchanges one-line JSON
 * messages with it and collects how it ended. Requests go out through send_line; answers come back
 * through read_line, which cuts stdout into lines for next_answer and rest_of_stdout. Stderr takes
 * a separate path: a reader thread gathers it into err_text_ under err_mutex_, so failure messages
 * can quote it at any moment. The exit status can be collected from the system just once, so
 * wait_end keeps it in ending_, which the destructor checks before waiting itself.
 */
#include "e2e/program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as "wait for ever". Part milliseconds are
// dropped, so 0.9 ms left gives 0.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// Resetting to -1 makes a second call do nothing, so close_stdin may be called by a test and again
// by the destructor.
void close_fd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

// A program that returned 3 gives exited = true, status = 3; one ended by SIGKILL gives exited =
// false, signal = 9.
Ending ending_from(int status) {
  Ending e;
  if (WIFEXITED(status)) {
    e.exited = true;
    e.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    e.signal = WTERMSIG(status);
  }
  return e;
}

}  // namespace

std::filesystem::path program_path() { return VPNUI_PROGRAM; }
std::filesystem::path source_dir() { return VPNUI_SOURCE_DIR; }

// root_ points into the parser's own document. Copies of an Answer share that parser, so their
// root_ stays valid after the original is gone.
Answer::Answer(std::string line) : line_(std::move(line)), parser_(std::make_shared<simdjson::dom::parser>()) {
  simdjson::dom::element root;
  if (parser_->parse(line_).get(root) || root.get_object().get(root_)) {
    throw std::runtime_error("answer is not a JSON object: " + line_);
  }
}

bool Answer::ok() const { return flag("ok"); }

// Null and missing differ: a null id gives nothing, while a missing one throws in at().
std::optional<std::int64_t> Answer::id() const {
  const simdjson::dom::element value = at("id");
  if (value.is_null()) {
    return std::nullopt;
  }
  std::int64_t id = 0;
  if (value.get_int64().get(id)) {
    throw std::runtime_error("answer id is not a whole number: " + line_);
  }
  return id;
}

simdjson::dom::element Answer::at(std::string_view name) const& {
  simdjson::dom::element value;
  if (root_[name].get(value)) {
    throw std::runtime_error("answer has no " + std::string(name) + ": " + line_);
  }
  return value;
}

// A member whose value is null counts as present.
bool Answer::has(std::string_view name) const {
  simdjson::dom::element value;
  return root_[name].get(value) == simdjson::SUCCESS;
}

std::string Answer::text(std::string_view name) const {
  std::string_view value;
  if (at(name).get_string().get(value)) {
    throw std::runtime_error(std::string(name) + " is not a string: " + line_);
  }
  return std::string(value);
}

// Whole numbers are accepted too: 5 reads as 5.0.
double Answer::number(std::string_view name) const {
  double value = 0.0;
  if (at(name).get_double().get(value)) {
    throw std::runtime_error(std::string(name) + " is not a number: " + line_);
  }
  return value;
}

bool Answer::flag(std::string_view name) const {
  bool value = false;
  if (at(name).get_bool().get(value)) {
    throw std::runtime_error(std::string(name) + " is not a boolean: " + line_);
  }
  return value;
}

bool Answer::is_null(std::string_view name) const { return at(name).is_null(); }

Program::Program(std::vector<std::string> args, std::vector<std::string> extra_env, std::filesystem::path workdir,
                 std::filesystem::path binary) {
  int in[2];
  int out[2];
  int err[2];
  // Close-on-exec keeps the original pipe ends out of the child; the copies that adddup2 makes on
  // 0, 1 and 2 don't inherit the flag and stay open there.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  if (!workdir.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
  }
  const std::string program = (binary.empty() ? program_path() : binary).string();
  // argv and envp hold bare pointers into program, args and extra_env, so those strings must stay
  // unchanged until posix_spawn returns.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (std::string& a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // Compares the name together with its '=', so "LANG=fr" replaces "LANG=en" but leaves
  // "LANGUAGE=en" alone. An entry without '=' replaces nothing.
  const auto replaced = [&extra_env](std::string_view entry) {
    for (const std::string& e : extra_env) {
      const std::size_t equals = e.find('=');
      if (equals != std::string::npos && entry.starts_with(std::string_view(e).substr(0, equals + 1))) {
        return true;
      }
    }
    return false;
  };
  // The language of the labels is the test's to choose: the runner's own locale never reaches the program.
  const auto locale = [](std::string_view entry) {
    return entry.starts_with("LC_ALL=") || entry.starts_with("LC_MESSAGES=") || entry.starts_with("LANG=");
  };
  for (char** e = environ; *e != nullptr; ++e) {
    if (!replaced(*e) && !locale(*e)) {
      envp.push_back(*e);
    }
  }
  // Added after the filter, so a locale variable named in extra_env does reach the program.
  for (std::string& e : extra_env) {
    envp.push_back(e.data());
  }
  envp.push_back(nullptr);
  const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // The child's ends are closed here by now. While this process held a write end of stdout or
  // stderr, reading that pipe would never come to its end.
  stdin_fd_ = in[1];
  stdout_fd_ = out[0];
  // posix_spawn returns the error number instead of setting errno. The destructor doesn't run for
  // a constructor that throws, so the remaining ends are closed by hand.
  if (spawned != 0) {
    ::close(err[0]);
    close_fd(stdin_fd_);
    close_fd(stdout_fd_);
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(spawned));
  }
  // Reading all the time keeps the program from blocking on a full stderr pipe while a test waits
  // for its stdout.
  err_reader_ = std::thread([this, fd = err[0]] {
    char buffer[4096];
    while (true) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        break;
      }
      std::lock_guard lock(err_mutex_);
      err_text_.append(buffer, static_cast<std::size_t>(got));
      err_changed_.notify_all();
    }
    ::close(fd);
    std::lock_guard lock(err_mutex_);
    err_ended_ = true;
    err_changed_.notify_all();
  });
}

Program::~Program() {
  close_stdin();
  // With ending_ set the process has already been collected, and its pid may belong to another one
  // by now.
  if (!ending_) {
    int status = 0;
    const auto deadline = Clock::now() + kDeadline;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      ::poll(nullptr, 0, 10);
    }
  }
  close_fd(stdout_fd_);
  err_reader_.join();
}

// Takes err_mutex_ through stderr_text, so a caller must not hold that lock.
void Program::fail(const std::string& what) const {
  throw std::runtime_error(what + "\n--- stderr of vpnui ---\n" + stderr_text());
}

// The first call with members "seconds":5 sends {"id":1,"cmd":"CMD","seconds":5}. The very next
// line on stdout has to be its answer: one left unread from an earlier send_line has another id,
// or a null one, and fails the call.
Answer Program::call(std::string_view cmd, std::string_view members) {
  const std::int64_t id = next_id_++;
  std::string line = "{\"id\":" + std::to_string(id) + ",\"cmd\":\"" + std::string(cmd) + "\"";
  if (!members.empty()) {
    line += "," + std::string(members);
  }
  line += "}";
  send_line(line);
  Answer answer = next_answer();
  if (answer.id() != id) {
    fail("answer to " + line + " came with another id: " + answer.line());
  }
  return answer;
}

void Program::send_line(std::string_view line) {
  std::string text(line);
  text += '\n';
  // A pipe may take only part of the text, so each write goes on from where the last one stopped.
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(stdin_fd_, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      fail("cannot write to vpnui's stdin: " + std::string(std::strerror(errno)));
    }
    done += static_cast<std::size_t>(wrote);
  }
}

std::optional<std::string> Program::read_line(Clock::time_point deadline) {
  while (true) {
    // Lines already buffered are handed out first, even after the deadline or the end of stdout,
    // since one read can bring several.
    if (const auto end = stdout_buffer_.find('\n'); end != std::string::npos) {
      std::string line = stdout_buffer_.substr(0, end);
      stdout_buffer_.erase(0, end + 1);
      return line;
    }
    if (stdout_ended_) {
      return std::nullopt;
    }
    pollfd p{stdout_fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      fail("no answer from vpnui before the deadline");
    }
    char buffer[65536];
    const ssize_t got = ::read(stdout_fd_, buffer, sizeof buffer);
    if (got <= 0) {
      // An unfinished last line stays in stdout_buffer_, where rest_of_stdout picks it up.
      stdout_ended_ = true;
    } else {
      stdout_buffer_.append(buffer, static_cast<std::size_t>(got));
    }
  }
}

Answer Program::next_answer() {
  std::optional<std::string> line = read_line(Clock::now() + kDeadline);
  if (!line) {
    fail("vpnui closed its stdout before answering");
  }
  return Answer(std::move(*line));
}

std::string Program::rest_of_stdout() {
  // One deadline covers all the lines together, so a program that keeps printing can't extend the
  // wait.
  const auto deadline = Clock::now() + kDeadline;
  std::string text;
  while (std::optional<std::string> line = read_line(deadline)) {
    text += *line + "\n";
  }
  text += stdout_buffer_;
  stdout_buffer_.clear();
  return text;
}

void Program::close_stdin() { close_fd(stdin_fd_); }

// Later calls return the stored ending, as a collected process can't be waited for again.
Ending Program::wait_end() {
  if (ending_) {
    return *ending_;
  }
  const auto deadline = Clock::now() + kDeadline;
  int status = 0;
  while (true) {
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      break;
    }
    if (done < 0 && errno != EINTR) {
      fail("waitpid: " + std::string(std::strerror(errno)));
    }
    if (Clock::now() > deadline) {
      fail("vpnui did not end before the deadline");
    }
    ::poll(nullptr, 0, 5);
  }
  ending_ = ending_from(status);
  return *ending_;
}

void Program::send_signal(int signal) { ::kill(pid_, signal); }

std::string Program::stderr_text() const {
  std::lock_guard lock(err_mutex_);
  return err_text_;
}

bool Program::wait_stdin_taken() {
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  int waiting = 0;
  // The pipe tells how many bytes are still in it, from either end.
  while (::ioctl(stdin_fd_, FIONREAD, &waiting) == 0 && waiting > 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return waiting == 0;
}

bool Program::wait_for_stderr(std::string_view part) {
  std::unique_lock lock(err_mutex_);
  // Searches the whole text after each addition, so a part split over two reads is found, as is
  // one written before the call.
  return err_changed_.wait_for(lock, kDeadline, [&] { return err_text_.find(part) != std::string::npos; });
}

std::string Program::whole_stderr() {
  std::unique_lock lock(err_mutex_);
  if (!err_changed_.wait_for(lock, kDeadline, [&] { return err_ended_; })) {
    // fail locks err_mutex_ again through stderr_text; still holding it here would deadlock.
    lock.unlock();
    fail("vpnui's stderr did not end before the deadline");
  }
  return err_text_;
}

Run run_program(std::vector<std::string> args, std::vector<std::string> extra_env) {
  return run_program_file({}, std::move(args), std::move(extra_env));
}

// Stdout is drained before the wait for the end: a program with more output than the pipe holds
// would otherwise block in its write and never finish.
Run run_program_file(const std::filesystem::path& binary, std::vector<std::string> args,
                     std::vector<std::string> extra_env) {
  Program program(std::move(args), std::move(extra_env), {}, binary);
  program.close_stdin();
  Run run;
  run.out = program.rest_of_stdout();
  run.ending = program.wait_end();
  run.err = program.whole_stderr();
  return run;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vpnui-e2e-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so pattern holds the real path only
  // after this call.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace e2e
