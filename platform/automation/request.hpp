// One automation request line, {"id":N,"cmd":"...", arguments...}, read into a typed record. Arguments keep
// their JSON kind; each command checks them against its own table of arguments.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/core/result.hpp"

namespace platform {

/// A pair of numbers, [x, y].
struct RequestPoint {
  double x = 0.0;
  double y = 0.0;
};

/// An argument's value: text, a whole number, any other number, a boolean or a pair of numbers. Null and
/// other nested values are refused when the line is read.
using RequestValue = std::variant<std::string, std::int64_t, double, bool, RequestPoint>;

struct Request {
  std::int64_t id = 0;
  std::string cmd;
  std::map<std::string, RequestValue, std::less<>> args;
};

/// Why a line was refused, with its id when one could be read (the answer carries it).
struct RequestFault {
  std::optional<std::int64_t> id;
  std::string message;
};

/// Reads one line: a JSON object with a whole-number "id", a string "cmd" and further members whose values
/// are strings, numbers, booleans or pairs of numbers, each name once.
engine::Result<Request, RequestFault> parse_request(std::string_view line);

}  // namespace platform
