// The host protocol: the values that cross between the app and its native host (host call arguments, host
// messages) and their text forms, one JSON object per line in UTF-8. Host call lines go to the host:
// {"call":"connectVpn","args":["..."]}; host message lines come back:
// {"object":"AndroidHelper","message":"ConnectCallback","payload":"{\"tp\":2}"}. A host may also report its
// locale on a line of its own, {"locale":"de_DE"}, whenever it likes (best before the main scene starts,
// as labels localise once, when they first show); a host that never does leaves the language to the
// machine the front end runs on.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/json/json_writer.hpp"

namespace engine {

/// One argument of a host call: a Java String, int, boolean or long[].
using HostArg = std::variant<std::string, std::int32_t, bool, std::vector<std::int64_t>>;

/// One message from the host to the receiver object named `object`.
struct HostMessage {
  std::string object;
  std::string message;
  std::string payload;
};

/// The host's locale report: a locale name as the host's platform writes it ("de_DE", "zh_TW_#Hant").
struct HostLocale {
  std::string name;
};

/// What one line from the host holds.
using HostLine = std::variant<HostMessage, HostLocale>;

/// Writes `args` as one JSON array: a String as a JSON string, an int as an integer, a boolean as
/// true/false, a long[] as an array of integers (the `args` of a host call line).
void write_host_args(JsonWriter& out, std::span<const HostArg> args);

/// The line of a host call, without its line end.
std::string host_call_line(std::string_view method, std::span<const HostArg> args);

/// Reads one host message line: `object` and `message` must be present and strings, `payload` a string or
/// absent (an empty text); other members are skipped. Anything else is refused with one line naming the
/// member and the fault ("host line refused: payload: expected a string, got 5").
Result<HostMessage> parse_host_message_line(std::string_view line);

/// Reads one line from the host: a host message as `parse_host_message_line` reads it, or a locale report
/// (a non-empty string `locale` and neither `object` nor `message`).
Result<HostLine> parse_host_line(std::string_view line);

}  // namespace engine
