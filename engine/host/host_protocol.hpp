// The host protocol's text forms (one JSON object per line, UTF-8): host call lines going to the host are
// written by `host_call_line` (host_channel.hpp); host message lines coming back are read here.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/host/host_channel.hpp"
#include "engine/json/json_writer.hpp"

namespace engine {

/// Writes `args` as one JSON array: a String as a JSON string, an int as an integer, a boolean as
/// true/false, a long[] as an array of integers (the `args` of a host call line).
void write_host_args(JsonWriter& out, std::span<const HostArg> args);

/// What reading one host line gave: the message, or the reason the line was refused.
struct HostLineResult {
  std::optional<HostMessage> message;
  /// One line naming the fault; empty when `message` is set.
  std::string error;
};

/// Reads one line {"object":..,"message":..,"payload":..}: `object` and `message` must be strings,
/// `payload` a string or absent (an empty text); other members are skipped. Anything else is refused.
HostLineResult parse_host_message_line(std::string_view line);

}  // namespace engine
