// libFuzzer target for the automation request reader: any line gives a request with a command or a fault
// with its reason, never a crash. (A fault may quote a member name with a line end in it: it only ever
// travels inside a JSON answer string.)
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/automation/request.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto result = platform::parse_request(line);
  if (!result && result.error().message.empty()) {
    __builtin_trap();
  }
  return 0;
}
