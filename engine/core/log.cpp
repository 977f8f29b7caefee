/*
 * Takes lines from the free functions into one shared ring, after cutting them to length and
 * flattening line ends. One mutex guards the ring, its byte count and the echo settings; the text
 * is prepared before the lock is taken. The byte count must change with every push and pop, as
 * trimming relies on it.
 */
#include "engine/core/log.hpp"

#include <algorithm>
#include <cstdio>

namespace engine {

Log& Log::instance() {
  static Log log;
  return log;
}

void Log::write(std::string_view line, LogLevel level) {
  std::string text = line.size() > kMaxLine ? excerpt(line, kMaxLine) : std::string(line);
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  std::lock_guard lock(mutex_);
  if (echo_ && level >= echo_level_) {
    // Written by length, so that a NUL byte inside the line does not cut the rest off on stderr.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
  }
  ring_bytes_ += text.size();
  ring_.push_back(std::move(text));
  // A long line may push out several short ones. Lines are cut to about 4 KiB, so the newest
  // always fits the budget.
  while (ring_.size() > kCapacity || ring_bytes_ > kByteBudget) {
    ring_bytes_ -= ring_.front().size();
    ring_.pop_front();
  }
}

std::vector<std::string> Log::lines() const {
  std::lock_guard lock(mutex_);
  return {ring_.begin(), ring_.end()};
}

std::vector<std::string> Log::take() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out(std::make_move_iterator(ring_.begin()), std::make_move_iterator(ring_.end()));
  ring_.clear();
  ring_bytes_ = 0;
  return out;
}

void Log::set_echo(bool echo) {
  std::lock_guard lock(mutex_);
  echo_ = echo;
}

void Log::set_echo_level(LogLevel level) {
  std::lock_guard lock(mutex_);
  echo_level_ = level;
}

void log_line(std::string_view line) { Log::instance().write(line); }
void log_warning(std::string_view line) { Log::instance().write(line, LogLevel::warning); }
void log_error(std::string_view line) { Log::instance().write(line, LogLevel::error); }

std::string excerpt(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) {
    return std::string(text);
  }
  std::size_t cut = limit;
  // Bytes of the form 10xxxxxx continue a character, so the cut steps back to its first byte. With
  // "aé" (3 bytes) and limit 2, text[2] is such a byte, cut becomes 1 and "a" is kept.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace engine
