/*
 * Converts between host protocol values and their JSON lines. Outgoing calls are assembled by
 * host_call_line, with write_host_args supplying the array. Incoming lines go through
 * parse_host_line, which reads one record covering both line kinds and then decides which it
 * holds; parse_host_message_line builds on it and accepts messages only.
 */
#include "engine/host/host_protocol.hpp"

#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/json/json_reader.hpp"

namespace engine {

namespace {

// A host message line as it stands; the two names are optional only so that a missing one can be told.
struct HostMessageLine {
  std::optional<std::string> object;
  std::optional<std::string> message;
  // Not optional, as an absent payload and an empty one mean the same.
  std::string payload;
  std::optional<std::string> locale;

  static constexpr auto json_fields() {
    return std::tuple{json_field("object", &HostMessageLine::object, json_string_only),
                      json_field("message", &HostMessageLine::message, json_string_only),
                      json_field("payload", &HostMessageLine::payload, json_string_only),
                      json_field("locale", &HostMessageLine::locale, json_string_only)};
  }
};

}  // namespace

void write_host_args(JsonWriter& out, std::span<const HostArg> args) {
  out.begin_array();
  for (const HostArg& arg : args) {
    std::visit(
        [&out](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::vector<std::int64_t>>) {
            out.begin_array();
            for (std::int64_t element : value) {
              out.value(element);
            }
            out.end_array();
          } else if constexpr (std::is_same_v<T, std::string>) {
            out.value(std::string_view(value));
          } else {
            // Takes the int and boolean alternatives; the generic lambda keeps their types apart,
            // so a boolean is written true, not 1.
            out.value(value);
          }
        },
        arg);
  }
  out.end_array();
}

std::string host_call_line(std::string_view method, std::span<const HostArg> args) {
  JsonWriter out;
  out.begin_object().key("call").value(method).key("args");
  write_host_args(out, args);
  out.end_object();
  return out.take();
}

Result<HostLine> parse_host_line(std::string_view line) {
  Result<HostMessageLine> read = read_json<HostMessageLine>(line);
  if (!read) {
    return failed("host line refused: " + read.error());
  }
  // The presence of a locale decides the kind of line before the message names are required. A
  // line such as {"locale":"de_DE","message":"x"} is refused instead of being read as either kind.
  if (read->locale) {
    if (read->object || read->message) {
      return failed(std::string("host line refused: a locale report carries no \"object\" or \"message\""));
    }
    if (read->locale->empty()) {
      return failed(std::string("host line refused: locale: expected a locale name, got an empty text"));
    }
    return HostLine{HostLocale{std::move(*read->locale)}};
  }
  // Tests presence, not content, so an empty name passes. "object" is checked first and is the one
  // reported when both are missing. Both optionals must hold a value before they are dereferenced
  // below.
  for (auto [name, member] : {std::pair{"object", &read->object}, std::pair{"message", &read->message}}) {
    if (!*member) {
      return failed(std::string("host line refused: no \"") + name + "\"");
    }
  }
  return HostLine{HostMessage{std::move(*read->object), std::move(*read->message), std::move(read->payload)}};
}

Result<HostMessage> parse_host_message_line(std::string_view line) {
  Result<HostLine> read = parse_host_line(line);
  if (!read) {
    return failed(std::move(read.error()));
  }
  if (auto* message = std::get_if<HostMessage>(&*read)) {
    return std::move(*message);
  }
  // Reached only for a locale report, which parse_host_line accepts only without an "object", so
  // this reason holds for it.
  return failed(std::string("host line refused: no \"object\""));
}

}  // namespace engine
