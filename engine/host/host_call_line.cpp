/*
 * Writes a host call as one line of JSON and reads a host message line back through simdjson's
 * DOM. The call side lets write_host_args fill the argument array inside the object that
 * host_call_line opens. The reading side parses the whole line first, then copies the three text
 * members into a HostMessage, and reports a bad line as a result with a reason instead of
 * throwing.
 */
#include <simdjson.h>

#include <tuple>
#include <type_traits>

#include "engine/host/host_channel.hpp"
#include "engine/host/host_protocol.hpp"
#include "engine/json/json_writer.hpp"

namespace engine {

void write_host_args(JsonWriter& out, std::span<const HostArg> args) {
  out.begin_array();
  for (const HostArg& arg : args) {
    std::visit(
        [&out](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::vector<std::int64_t>>) {
            // A long[] becomes an array of its own inside the argument array, so 7 followed by {1,
            // 2} is written [7,[1,2]].
            out.begin_array();
            for (std::int64_t element : value) {
              out.value(element);
            }
            out.end_array();
          } else if constexpr (std::is_same_v<T, std::string>) {
            out.value(std::string_view(value));
          } else {
            out.value(value);
          }
        },
        arg);
  }
  out.end_array();
}

std::string host_call_line(std::string_view method, std::span<const HostArg> args) {
  JsonWriter out;
  // The key is left without a value here, so the argument array has to be the next thing written.
  out.begin_object().key("call").value(method).key("args");
  write_host_args(out, args);
  out.end_object();
  return out.take();
}

namespace {

HostLineResult refuse(std::string reason) { return HostLineResult{std::nullopt, std::move(reason)}; }

}  // namespace

HostLineResult parse_host_message_line(std::string_view line) {
  simdjson::dom::parser parser;
  simdjson::dom::element document;
  if (auto error = parser.parse(line.data(), line.size()).get(document); error) {
    return refuse(std::string("host line is not JSON: ") + simdjson::error_message(error));
  }
  simdjson::dom::object object;
  if (document.get_object().get(object)) {
    return refuse("host line is not a JSON object");
  }
  HostMessage message;
  // Returns the fault, or an empty text for success. An absent optional member counts as success
  // and leaves `into` untouched.
  const auto read_text = [&object](const char* name, std::string& into, bool required) -> std::string {
    simdjson::dom::element member;
    if (object[name].get(member)) {
      return required ? std::string("host line has no \"") + name + "\"" : std::string();
    }
    std::string_view text;
    if (member.get_string().get(text)) {
      return std::string("host line member \"") + name + "\" is not a string";
    }
    // The view points into the parser's storage, which ends with this function, so the text is
    // copied.
    into.assign(text);
    return {};
  };
  for (auto [name, into, required] :
       {std::tuple{"object", &message.object, true}, std::tuple{"message", &message.message, true},
        std::tuple{"payload", &message.payload, false}}) {
    // Stops at the first fault, so a line lacking both names is refused for "object".
    if (std::string fault = read_text(name, *into, required); !fault.empty()) {
      return refuse(std::move(fault));
    }
  }
  return HostLineResult{std::move(message), {}};
}

}  // namespace engine
