/*
 * Applies a catalogue answer to state owned by the caller. The answer is read in two stages, first
 * the envelope and then the catalogue text inside its data member, and the caller's state is
 * written only after both succeed. The start-up handler builds on that rule and adds a repaint on
 * success or a fallback on refusal.
 */
#include "src/net/catalogue.hpp"

#include <utility>

#include "engine/core/log.hpp"
#include "engine/json/json_reader.hpp"
#include "engine/json/json_writer.hpp"

CatalogueOutcome apply_catalogue_answer(bool bl, std::string_view str, std::string& nodeData, VpnData& vpnData) {
  if (bl) {
    engine::log_warning("catalogue request failed: " + std::string(str));
    return CatalogueOutcome::failed;
  }
  engine::Result<JsonData> envelope = engine::read_json<JsonData>(str);
  if (!envelope) {
    engine::log_warning("catalogue answer unreadable: " + envelope.error());
    return CatalogueOutcome::unreadable;
  }
  // An absent ret is an empty optional, which compares unequal to any text, so it is refused as
  // well.
  if (envelope->ret != "200") {
    engine::log_warning("catalogue answer refused: ret " + (envelope->ret ? "\"" + engine::excerpt(*envelope->ret) + "\"" : "absent"));
    return CatalogueOutcome::refused;
  }
  // The text is kept only once it reads as a catalogue: kept unreadable, it would stand for "a catalogue is
  // held" and stop the list page from ever asking again.
  if (!envelope->data) {
    engine::log_warning("catalogue data unreadable: data is absent");
    return CatalogueOutcome::bad_catalogue;
  }
  // data is a string that itself holds JSON, hence a second parse.
  engine::Result<VpnNode> catalogue = engine::read_json<VpnNode>(*envelope->data);
  if (!catalogue) {
    engine::log_warning("catalogue data unreadable: " + catalogue.error());
    return CatalogueOutcome::bad_catalogue;
  }
  // The earlier returns all come before this first write, so they leave nodeData and vpnData
  // untouched.
  nodeData = std::move(*envelope->data);
  if (catalogue->recommend) {
    vpnData = std::move(*catalogue->recommend);
  } else {
    engine::log_line("catalogue has no recommend; the selected server stays");
  }
  return CatalogueOutcome::accepted;
}

CatalogueOutcome on_start_catalogue_answer(bool bl, std::string_view str, std::string& nodeData, VpnData& vpnData,
                                           const std::function<void()>& refreshView) {
  const CatalogueOutcome outcome = apply_catalogue_answer(bl, str, nodeData, vpnData);
  switch (outcome) {
    case CatalogueOutcome::accepted:
      if (refreshView) {
        refreshView();
      }
      break;
    case CatalogueOutcome::refused:
      vpnData.c = "US";
      // Empty text stands for no catalogue held, so the list page can ask again.
      nodeData.clear();
      break;
    case CatalogueOutcome::failed:
    case CatalogueOutcome::unreadable:
    case CatalogueOutcome::bad_catalogue:
      break;
  }
  return outcome;
}

std::string WriteVpnData(const VpnData& vpnData) {
  engine::JsonWriter out;
  write_vpn_data(out, vpnData);
  return out.take();
}
