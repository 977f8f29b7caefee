// The catalogue's records as the JSON reader fills them (the answer envelope, the catalogue, one server
// entry), and the exact JSON form of a server entry that the connect request and the automation
// interface write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/json/json_record.hpp"

namespace engine {
class JsonWriter;
}

/// One server entry. A missing member leaves its text absent and the port 0.
struct VpnData {
  /// Country code, shown as sent; upper-cased it names the flag picture.
  std::optional<std::string> c;
  /// The server's address, passed on to the host untouched.
  std::optional<std::string> i;
  /// The server's port.
  std::int32_t p = 0;

  static constexpr auto json_fields() {
    return std::tuple{engine::json_field("c", &VpnData::c), engine::json_field("i", &VpnData::i),
                      engine::json_field("p", &VpnData::p)};
  }
  bool operator==(const VpnData&) const = default;
};

/// The catalogue: the servers on offer, in the server's order, and the one it suggests.
struct VpnNode {
  std::optional<std::vector<VpnData>> nodes;
  std::optional<VpnData> recommend;

  static constexpr auto json_fields() {
    return std::tuple{engine::json_field("nodes", &VpnNode::nodes), engine::json_field("recommend", &VpnNode::recommend)};
  }
};

/// The catalogue answer's envelope; `ret` exactly "200" means success, `data` holds the catalogue's JSON text.
struct JsonData {
  std::optional<std::string> ret;
  std::optional<std::string> data;
  std::optional<std::string> actionId;

  static constexpr auto json_fields() {
    return std::tuple{engine::json_field("ret", &JsonData::ret), engine::json_field("data", &JsonData::data),
                      engine::json_field("actionId", &JsonData::actionId)};
  }
};

/// Writes `entry` as {"c":..,"i":..,"p":..}: exactly these members in this order, no whitespace, an absent
/// text as null.
void write_vpn_data(engine::JsonWriter& out, const VpnData& entry);
