#include "engine/core/log.hpp"

#include <algorithm>
#include <cstdio>

namespace engine {

Log& Log::instance() {
  static Log log;
  return log;
}

void Log::write(std::string_view line) {
  std::string text(line);
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  std::lock_guard lock(mutex_);
  if (echo_) {
    // Written by length, so that a NUL byte inside the line does not cut the rest off on stderr.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
  }
  if (ring_.size() == kCapacity) {
    ring_.pop_front();
  }
  ring_.push_back(std::move(text));
}

std::vector<std::string> Log::lines() const {
  std::lock_guard lock(mutex_);
  return {ring_.begin(), ring_.end()};
}

std::vector<std::string> Log::take() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out(std::make_move_iterator(ring_.begin()), std::make_move_iterator(ring_.end()));
  ring_.clear();
  return out;
}

void Log::set_echo(bool echo) {
  std::lock_guard lock(mutex_);
  echo_ = echo;
}

void log_line(std::string_view line) { Log::instance().write(line); }

}  // namespace engine
