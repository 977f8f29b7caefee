// The check both wire fuzz targets make of a stream fed to a reader in pieces: every message read, written
// again, gives back exactly the bytes it was read from, so the messages read so far always spell the
// stream's first bytes; after a refusal nothing more is read. Traps when that fails. The first byte of a
// fuzz input picks the direction of the wire and the piece size; the rest is the stream.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/result.hpp"

namespace fuzz_support {

/// The bytes a wire's writer gave for a message that was read.
inline std::string written(std::string bytes) { return bytes; }
/// The same from a writer that can refuse: a message that was read is within its bounds, so a refusal traps.
inline std::string written(const engine::Result<std::string>& bytes) {
  if (!bytes) {
    __builtin_trap();
  }
  return *bytes;
}

/// Feeds `stream` to `reader` `piece` bytes at a time; `encoded(message)` writes a message read again.
template <class Reader, class Encode>
void check_stream(Reader reader, std::string_view stream, std::size_t piece, Encode encoded) {
  std::string spelt;
  std::size_t fed = 0;
  while (fed < stream.size()) {
    const std::size_t n = std::min(piece, stream.size() - fed);
    reader.feed(stream.substr(fed, n));
    fed += n;
    while (true) {
      auto message = reader.next();
      if (!message) {
        return;
      }
      if (!*message) {
        break;
      }
      spelt += written(encoded(**message));
      if (spelt.size() > fed || stream.substr(0, spelt.size()) != spelt) {
        __builtin_trap();
      }
    }
  }
}

/// Runs `odd` when the input's first byte is odd and `even` otherwise, each as (stream, piece size from 1
/// to 64) on the rest of the input.
template <class Even, class Odd>
void check_input(const std::uint8_t* data, std::size_t size, Even even, Odd odd) {
  if (size == 0) {
    return;
  }
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t piece = 1 + (data[0] >> 1) % 64;
  if (data[0] & 1) {
    odd(stream, piece);
  } else {
    even(stream, piece);
  }
}

}  // namespace fuzz_support
