// The engine log: single text lines with no format of their own, written to stderr and kept in an
// in-memory ring that the automation interface reads. Safe to write from any thread.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Log {
 public:
  static Log& instance();

  /// Appends one line (a line end inside `line` is written as a space, so a line stays a line).
  void write(std::string_view line);
  /// The lines kept in the ring, oldest first.
  std::vector<std::string> lines() const;
  /// The lines kept in the ring, oldest first, and empties the ring.
  std::vector<std::string> take();
  /// Whether lines are echoed to stderr (on by default).
  void set_echo(bool echo);

 private:
  Log() = default;
  static constexpr std::size_t kCapacity = 4096;
  mutable std::mutex mutex_;
  std::deque<std::string> ring_;
  bool echo_ = true;
};

/// Writes one line to the engine log.
void log_line(std::string_view line);

}  // namespace engine
