#include "platform/automation/line_splitter.hpp"

namespace platform {

void LineSplitter::add(std::string_view bytes, std::vector<RequestLine>& lines) {
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view part = bytes.substr(0, end);
    if (!dropping_) {
      // Never more than one byte past what a kept line may hold, however much arrives at once.
      pending_.append(part.substr(0, kMaxRequestLine + 2 - pending_.size()));
      // One byte of allowance for the carriage return a line end may carry.
      if (pending_.size() > kMaxRequestLine + 1 || (pending_.size() == kMaxRequestLine + 1 && pending_.back() != '\r')) {
        pending_.clear();
        pending_.shrink_to_fit();
        lines.emplace_back(std::nullopt);
        dropping_ = true;
      }
    }
    if (end == std::string_view::npos) {
      return;
    }
    if (dropping_) {
      dropping_ = false;
    } else {
      take(pending_, lines);
      pending_.clear();
    }
    bytes.remove_prefix(end + 1);
  }
}

void LineSplitter::finish(std::vector<RequestLine>& lines) {
  if (!dropping_) {
    take(pending_, lines);
  }
  clear();
}

void LineSplitter::clear() {
  pending_.clear();
  dropping_ = false;
}

void LineSplitter::take(std::string_view line, std::vector<RequestLine>& lines) {
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  if (line.find_first_not_of(" \t") != std::string_view::npos) {
    lines.emplace_back(std::string(line));
  }
}

}  // namespace platform
