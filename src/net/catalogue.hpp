// The catalogue protocol seen from the app: the answer rule that both requesters apply (the start-up and the
// server list page), the start-up's answer handler with its "US" fallback, and the connect message written
// from the selected server entry. The callers hand in the controller's state, so none of this needs the
// controller itself.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "src/net/vpn_records.hpp"

/// What one catalogue answer did to the catalogue state.
enum class CatalogueOutcome {
  /// The request failed (logged with the client's description): nothing changed.
  failed,
  /// The answer is not a readable envelope (logged): nothing changed.
  unreadable,
  /// `ret` is not exactly "200", or is absent: nothing changed; the requester decides what follows.
  refused,
  /// `ret` is "200" but `data` is not a readable catalogue (logged): nothing changed, so the text is not
  /// kept and the list page asks again.
  bad_catalogue,
  /// `data` is stored as the node data and its `recommend` is the selected entry (the selected entry stays
  /// as it was when the catalogue has no `recommend`; logged).
  accepted,
};

/// The answer rule, for the result callback's `bl` and `str`: a failed request, an unreadable envelope and a
/// refusal change nothing and write one log line each; an accepted envelope whose `data` reads as a catalogue stores
/// that text in `nodeData` and sets `vpnData` to its `recommend`. The requester's follow-up (repaint, rebuild) belongs
/// to the caller, on `accepted`. Never throws for any answer text.
CatalogueOutcome apply_catalogue_answer(bool bl, std::string_view str, std::string& nodeData, VpnData& vpnData);

/// The start-up's catalogue answer handler: the answer rule, then `refreshView` (the home page's
/// `RefreshView`) when accepted; when refused, the country code of `vpnData` becomes "US" in place (address
/// and port kept) and `nodeData` is emptied, with no repaint. Returns what the answer rule made of it.
/// Exceptions from `refreshView` propagate.
CatalogueOutcome on_start_catalogue_answer(bool bl, std::string_view str, std::string& nodeData, VpnData& vpnData,
                                           const std::function<void()>& refreshView);

/// The connect message for "connectVpn": {"c":"de","i":"10.0.0.1","p":443}, exactly these members in this
/// order, no whitespace, an absent text as null, strings escaped as engine::append_json_string does.
std::string WriteVpnData(const VpnData& vpnData);
