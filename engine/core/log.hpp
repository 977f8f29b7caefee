// The engine log: single text lines with no format of their own, kept in an in-memory ring that the
// automation interface reads, and echoed to stderr from a chosen level up (warnings and errors unless the
// program runs with --verbose). The ring keeps every line whatever its level. The ring is bounded by a line count and a byte
// budget, so outside text that reaches the log cannot pin memory. Safe to write from any thread.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// How much a line matters: `info` tells what happened, `warning` a fault the app carries on past (a refused
/// answer, a dropped message), `error` a fault that ended an operation.
enum class LogLevel { info, warning, error };

class Log {
 public:
  static Log& instance();

  /// Most lines the ring keeps.
  static constexpr std::size_t kCapacity = 4096;
  /// Most bytes of line text the ring keeps; the oldest lines go first to stay within it.
  static constexpr std::size_t kByteBudget = 1 << 20;
  /// Longest line kept whole: a longer one is cut like `excerpt` cuts, with its length.
  static constexpr std::size_t kMaxLine = 4096;

  /// Appends one line (a line end inside `line` is written as a space, so a line stays a line).
  void write(std::string_view line, LogLevel level = LogLevel::info);
  /// The lines kept in the ring, oldest first.
  std::vector<std::string> lines() const;
  /// The lines kept in the ring, oldest first, and empties the ring.
  std::vector<std::string> take();
  /// Whether lines are echoed to stderr (on by default).
  void set_echo(bool echo);
  /// The lowest level echoed to stderr; warning by default.
  void set_echo_level(LogLevel level);

 private:
  Log() = default;
  mutable std::mutex mutex_;
  std::deque<std::string> ring_;
  std::size_t ring_bytes_ = 0;
  bool echo_ = true;
  LogLevel echo_level_ = LogLevel::warning;
};

/// Writes one line to the engine log, at level info.
void log_line(std::string_view line);
/// Writes one line at level warning.
void log_warning(std::string_view line);
/// Writes one line at level error.
void log_error(std::string_view line);

/// How outside text (host payloads and names, answers, request lines) goes into a log line: whole when it
/// is at most `limit` bytes, else its first bytes up to a UTF-8 character boundary, "...", and its length,
/// as in `{"tp":2,"pad":"xxxx... (1048576 bytes)`.
std::string excerpt(std::string_view text, std::size_t limit = 120);

}  // namespace engine
