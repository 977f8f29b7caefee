// libFuzzer target for the wire to the demo services' process: the first byte picks the direction (the
// services' answers or the program's tunnel changes) and a piece size, the rest is the stream, fed in those
// pieces. Every message read, written again, gives back exactly the bytes it was read from, so the messages
// read so far always spell the stream's first bytes; after a refusal nothing more is read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/wire_stream_check.hpp"
#include "platform/demo/demo_wire.hpp"

namespace {

namespace wire = platform::demo_wire;

template <class Message>
void check(std::string_view stream, std::size_t piece) {
  fuzz_support::check_stream(wire::Reader<Message>(), stream, piece,
                             [](const Message& message) { return wire::encode(message); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::check_input(data, size, check<wire::Answer>, check<wire::TunnelChange>);
  return 0;
}
