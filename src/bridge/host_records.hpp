// The records that the host's JSON payloads are read into. Every member is a JSON whole number in the
// 32-bit signed range (the float members too); 2048.0, "2048", 1e3, 2147483648 and null are refused.
#pragma once

#include <cstdint>
#include <tuple>

#include "engine/json/json_record.hpp"

/// Payload of "ConnectCallback": the connection state number (0 not connected, 1 connecting, 2 connected).
struct ConnectType {
  std::int32_t tp = 0;

  static constexpr auto json_fields() { return std::tuple{engine::json_field("tp", &ConnectType::tp)}; }
};

/// Payload of "SpeedCallback": byte amounts; `diffIn` and `diffOut` are the download and upload amounts,
/// `In` and `Out` are read and not used.
struct SpeedInfo {
  float In = 0.0F;
  float Out = 0.0F;
  float diffIn = 0.0F;
  float diffOut = 0.0F;

  static constexpr auto json_fields() {
    return std::tuple{engine::json_field("In", &SpeedInfo::In, engine::json_whole_number),
                      engine::json_field("Out", &SpeedInfo::Out, engine::json_whole_number),
                      engine::json_field("diffIn", &SpeedInfo::diffIn, engine::json_whole_number),
                      engine::json_field("diffOut", &SpeedInfo::diffOut, engine::json_whole_number)};
  }
};
