// The check both wire fuzz targets make of a stream fed to a reader in pieces: every message read, written
// again, gives back exactly the bytes it was read from, so the messages read so far always spell the
// stream's first bytes; after a refusal nothing more is read. Traps when that fails.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace fuzz_support {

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
      spelt += encoded(**message);
      if (spelt.size() > fed || stream.substr(0, spelt.size()) != spelt) {
        __builtin_trap();
      }
    }
  }
}

}  // namespace fuzz_support
