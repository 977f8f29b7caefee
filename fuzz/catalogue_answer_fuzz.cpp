// libFuzzer target for the catalogue answer rule: the first byte is the request's outcome, the rest the
// answer text. Never throws; only an accepted answer changes the catalogue state, and then the node data
// is a catalogue that reads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/log.hpp"
#include "engine/json/json_reader.hpp"
#include "src/net/catalogue.hpp"
#include "src/net/vpn_records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  engine::Log::instance().set_echo(false);
  const bool succeeded = (data[0] & 1) != 0;
  const std::string_view answer(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string node_data = "before";
  VpnData selected{std::string("de"), std::string("10.0.0.1"), 443};
  const VpnData before = selected;
  const CatalogueOutcome outcome = apply_catalogue_answer(succeeded, answer, node_data, selected);
  if (outcome == CatalogueOutcome::accepted) {
    if (!engine::read_json<VpnNode>(node_data)) {
      __builtin_trap();
    }
  } else if (node_data != "before" || !(selected == before)) {
    __builtin_trap();
  }
  engine::Log::instance().take();
  return 0;
}
