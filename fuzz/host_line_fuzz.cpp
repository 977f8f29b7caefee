// libFuzzer target for the host line reader: any bytes give a message or a one-line reason, never a crash;
// a message that was read reads back the same after writing it as a host line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/host/host_protocol.hpp"
#include "engine/json/json_writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const engine::Result<engine::HostMessage> result = engine::parse_host_message_line(line);
  if (!result && (result.error().empty() || result.error().find('\n') != std::string::npos)) {
    __builtin_trap();
  }
  if (result) {
    const engine::HostMessage& m = *result;
    const std::string written = engine::JsonWriter()
                                    .begin_object()
                                    .key("object")
                                    .value(m.object)
                                    .key("message")
                                    .value(m.message)
                                    .key("payload")
                                    .value(m.payload)
                                    .end_object()
                                    .take();
    const engine::Result<engine::HostMessage> again = engine::parse_host_message_line(written);
    if (!again || again->object != m.object || again->message != m.message || again->payload != m.payload) {
      __builtin_trap();
    }
  }
  return 0;
}
