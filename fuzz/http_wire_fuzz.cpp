// libFuzzer target for the wire to the HTTP worker: the first byte picks the direction (the program's
// settings, requests and cancels, or the worker's answers) and a piece size, the rest is the stream, fed in
// those pieces. Every message read, written again, gives back exactly the bytes it was read from
// (fuzz/wire_stream_check.hpp).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/wire_stream_check.hpp"
#include "platform/http/http_wire.hpp"

namespace {

namespace wire = platform::http_wire;

template <class Message>
void check(std::string_view stream, std::size_t piece) {
  fuzz_support::check_stream(wire::Reader<Message>(), stream, piece,
                             [](const Message& message) { return wire::encode(message); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::check_input(data, size, check<wire::ToWorker>, check<wire::FromWorker>);
  return 0;
}
