// Splits the byte stream of an automation channel into request lines. A line longer than the cap is not
// kept: it is reported once, as soon as it passes the cap, and its bytes are dropped as they come until its
// line end, so a driver that never sends a line end cannot pin memory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// One request line without its line end; empty for a line longer than `kMaxRequestLine`, whose bytes
/// were dropped.
using RequestLine = std::optional<std::string>;

/// The longest request line kept, in bytes, not counting its line end.
inline constexpr std::size_t kMaxRequestLine = std::size_t{1} << 20;

class LineSplitter {
 public:
  /// Adds bytes; complete lines go to `lines`. A carriage return before the line end is dropped, blank lines
  /// are skipped.
  void add(std::string_view bytes, std::vector<RequestLine>& lines);
  /// The stream ended: an unfinished last line counts.
  void finish(std::vector<RequestLine>& lines);
  /// Forgets the unfinished line (its client went).
  void clear();

 private:
  void take(std::string_view line, std::vector<RequestLine>& lines);

  std::string pending_;
  /// Inside a line already reported as too long: bytes up to its line end are dropped.
  bool dropping_ = false;
};

}  // namespace platform
