// libFuzzer target for the automation channel's line splitter: the first byte picks a chunk size, the rest is
// the stream. Fed in chunks it gives the same lines as fed whole; no line kept holds a line end or passes the
// cap.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/automation/line_splitter.hpp"

namespace {

std::vector<platform::RequestLine> split(std::string_view stream, std::size_t chunk) {
  platform::LineSplitter splitter;
  std::vector<platform::RequestLine> lines;
  while (!stream.empty()) {
    const std::size_t n = std::min(chunk, stream.size());
    splitter.add(stream.substr(0, n), lines);
    stream.remove_prefix(n);
  }
  splitter.finish(lines);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::size_t chunk = data[0] % 16 + 1;
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<platform::RequestLine> whole = split(stream, stream.size() + 1);
  if (split(stream, chunk) != whole) {
    __builtin_trap();
  }
  for (const platform::RequestLine& line : whole) {
    if (line && (line->find('\n') != std::string::npos || line->size() > platform::kMaxRequestLine)) {
      __builtin_trap();
    }
  }
  return 0;
}
