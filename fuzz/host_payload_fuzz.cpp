// libFuzzer target for the host payload records: any payload reads as a state or traffic record whose
// members are whole numbers in the 32-bit range, or is refused with a fault; never a crash.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/json/json_reader.hpp"
#include "src/bridge/host_records.hpp"

namespace {

bool whole_in_range(float value) {
  return std::isfinite(value) && value == std::trunc(value) && value >= -2147483648.0F && value <= 2147483648.0F;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  if (const auto state = engine::read_json<ConnectType>(payload); !state && state.error().empty()) {
    __builtin_trap();
  }
  const auto traffic = engine::read_json<SpeedInfo>(payload);
  if (!traffic) {
    if (traffic.error().empty()) {
      __builtin_trap();
    }
  } else if (!whole_in_range(traffic->In) || !whole_in_range(traffic->Out) || !whole_in_range(traffic->diffIn) ||
             !whole_in_range(traffic->diffOut)) {
    __builtin_trap();
  }
  return 0;
}
