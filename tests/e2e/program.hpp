// Drives the real vpnui binary for end-to-end tests: starts it with arguments, sends automation requests on
// its stdin and waits for their answers on its stdout with a deadline, and collects everything it writes on
// stderr. Every wait is bounded; a missed deadline throws with what the program said on stderr, which
// fails the test with that text.
#pragma once

#include <simdjson.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace e2e {

/// How long a test waits for any one thing the program should do; generous, for sanitizer builds.
inline constexpr std::chrono::seconds kDeadline{30};

/// The program binary under test and the source tree.
std::filesystem::path program_path();
std::filesystem::path source_dir();

/// One answer line, read as JSON.
class Answer {
 public:
  /// Throws std::runtime_error when the line is not a JSON object.
  explicit Answer(std::string line);

  const std::string& line() const { return line_; }
  // The JSON views point into this answer's parser, so only an answer that outlives them hands them out: taken
  // from a temporary (`s.Call(..).at(..)` heading a range-for) they would dangle.
  simdjson::dom::object json() const& { return root_; }
  simdjson::dom::object json() const&& = delete;
  bool ok() const;
  /// The id, or nothing for a null id.
  std::optional<std::int64_t> id() const;
  /// The member `name`; throws std::runtime_error naming the line when it is missing.
  simdjson::dom::element at(std::string_view name) const&;
  simdjson::dom::element at(std::string_view name) const&& = delete;
  bool has(std::string_view name) const;
  std::string text(std::string_view name) const;
  double number(std::string_view name) const;
  bool flag(std::string_view name) const;
  bool is_null(std::string_view name) const;

 private:
  std::string line_;
  std::shared_ptr<simdjson::dom::parser> parser_;
  simdjson::dom::object root_;
};

/// How the program ended: its exit status, or the signal that ended it.
struct Ending {
  bool exited = false;
  int status = 0;
  int signal = 0;
};

class Program {
 public:
  /// Starts the program with `args` (after the program name) in `workdir` (the current dir when empty),
  /// with `extra_env` ("NAME=value") added to this process's environment, each in place of a variable of
  /// that name, less its LC_ALL, LC_MESSAGES and LANG (so the labels are as laid out unless `extra_env` names
  /// a language). Throws std::runtime_error when it
  /// cannot be started. `binary` runs another copy of the program in place of program_path().
  explicit Program(std::vector<std::string> args, std::vector<std::string> extra_env = {},
                   std::filesystem::path workdir = {}, std::filesystem::path binary = {});
  /// Closes stdin and waits for the end; kills the program when it does not end within the deadline.
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  /// Sends {"id":N,"cmd":"CMD",MEMBERS} with the next id and returns the answer with that id. `members` is
  /// JSON object content, e.g. R"("seconds":5)".
  Answer call(std::string_view cmd, std::string_view members = {});
  /// Sends one raw line (the line end is added).
  void send_line(std::string_view line);
  /// Waits until the program has read everything sent on stdin so far; false at the deadline.
  bool wait_stdin_taken();
  /// The next answer line. Throws std::runtime_error at the deadline or when stdout ends first.
  Answer next_answer();
  /// Everything on stdout until it ends (the program closed it or ended). Throws at the deadline.
  std::string rest_of_stdout();

  void close_stdin();
  /// Waits for the program to end. Throws std::runtime_error at the deadline.
  Ending wait_end();
  void send_signal(int signal);
  pid_t pid() const { return pid_; }

  /// What the program has written on stderr so far.
  std::string stderr_text() const;
  /// Waits until stderr holds `part`; false at the deadline.
  bool wait_for_stderr(std::string_view part);
  /// Everything on stderr once it has ended (the program ended or closed it). Throws at the deadline.
  std::string whole_stderr();

 private:
  std::optional<std::string> read_line(std::chrono::steady_clock::time_point deadline);
  [[noreturn]] void fail(const std::string& what) const;

  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  std::string stdout_buffer_;
  bool stdout_ended_ = false;
  std::int64_t next_id_ = 1;
  std::optional<Ending> ending_;

  mutable std::mutex err_mutex_;
  std::condition_variable err_changed_;
  std::string err_text_;
  bool err_ended_ = false;
  std::thread err_reader_;
};

/// Runs the program to its end with stdin empty, collecting stdout and stderr.
struct Run {
  Ending ending;
  std::string out;
  std::string err;
};
Run run_program(std::vector<std::string> args, std::vector<std::string> extra_env = {});
/// The same with another copy of the program.
Run run_program_file(const std::filesystem::path& binary, std::vector<std::string> args,
                     std::vector<std::string> extra_env = {});

/// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace e2e
