/*
 * Turns one line of JSON into a Request, or into a RequestFault whose message says why it was
 * refused. parse_request settles the id before it looks at the other members, so a fault found
 * later can still carry it. One pass over the members then takes cmd, while read_value converts
 * the rest by their JSON kind. The first fault ends the parse, and no partly filled Request is
 * returned.
 */
#include "platform/automation/request.hpp"

#include <simdjson.h>

namespace platform {
namespace {

engine::Failed<RequestFault> refuse(std::optional<std::int64_t> id, std::string message) {
  return engine::failed(RequestFault{id, std::move(message)});
}

/// The value of a member, or the fault.
std::variant<RequestValue, std::string> read_value(simdjson::dom::element value) {
  // A bare std::string returned from here is a fault; text that is a good value is wrapped in
  // RequestValue, which keeps the two alternatives apart.
  switch (value.type()) {
    case simdjson::dom::element_type::STRING:
      return RequestValue{std::string(value.get_string().value_unsafe())};
    case simdjson::dom::element_type::INT64:
      return RequestValue{value.get_int64().value_unsafe()};
    case simdjson::dom::element_type::UINT64:
      // The parser gives this type only to whole numbers above the int64 range, from
      // 9223372036854775808 up.
      return std::string("number out of range");
    case simdjson::dom::element_type::DOUBLE:
      return RequestValue{value.get_double().value_unsafe()};
    case simdjson::dom::element_type::BOOL:
      return RequestValue{value.get_bool().value_unsafe()};
    case simdjson::dom::element_type::NULL_VALUE:
      return std::string("null is not a value here");
    case simdjson::dom::element_type::ARRAY: {
      double xy[2] = {0.0, 0.0};
      std::size_t count = 0;
      simdjson::dom::array items;
      if (value.get_array().get(items) != simdjson::SUCCESS) {
        break;
      }
      for (const simdjson::dom::element item : items) {
        // The count is tested first, so a third item never writes past xy. A count of 3 marks a
        // bad pair: [3, 4.5] ends at 2 and passes, [3] ends at 1, and [1, 2, 3] ends at 3.
        if (count == 2 || item.get_double().get(xy[count])) {
          count = 3;
          break;
        }
        ++count;
      }
      if (count == 2) {
        return RequestValue{RequestPoint{xy[0], xy[1]}};
      }
      break;
    }
    case simdjson::dom::element_type::OBJECT:
      break;
  }
  return std::string("expected a string, a number, a boolean or a pair of numbers");
}

}  // namespace

engine::Result<Request, RequestFault> parse_request(std::string_view line) {
  simdjson::dom::parser parser;
  simdjson::dom::element document;
  if (const auto error = parser.parse(line.data(), line.size()).get(document); error) {
    return refuse(std::nullopt, std::string("request is not JSON: ") + simdjson::error_message(error));
  }
  simdjson::dom::object object;
  if (document.get_object().get(object)) {
    return refuse(std::nullopt, "request is not a JSON object");
  }
  std::optional<std::int64_t> id;
  simdjson::dom::element id_value;
  if (object["id"].get(id_value) == simdjson::SUCCESS) {
    std::int64_t number = 0;
    // The type is tested too, so 7.0, which is a DOUBLE, is refused although its value is whole.
    if (id_value.type() != simdjson::dom::element_type::INT64 || id_value.get_int64().get(number)) {
      return refuse(std::nullopt, "id: expected a whole number");
    }
    id = number;
  } else {
    return refuse(std::nullopt, "request has no id");
  }
  Request request;
  request.id = *id;
  bool has_cmd = false;
  for (const auto field : object) {
    const std::string_view name = field.key;
    if (name == "id") {
      continue;
    }
    if (name == "cmd") {
      std::string_view cmd;
      if (field.value.get_string().get(cmd) || has_cmd) {
        return refuse(id, has_cmd ? "cmd given twice" : "cmd: expected a string");
      }
      // The view points into memory the parser owns, so the text is copied before the parser goes
      // out of scope.
      request.cmd = std::string(cmd);
      has_cmd = true;
      continue;
    }
    auto value = read_value(field.value);
    if (auto* fault = std::get_if<std::string>(&value)) {
      return refuse(id, std::string(name) + ": " + *fault);
    }
    if (!request.args.emplace(std::string(name), std::get<RequestValue>(std::move(value))).second) {
      return refuse(id, std::string(name) + " given twice");
    }
  }
  if (!has_cmd) {
    return refuse(id, "request has no cmd");
  }
  return request;
}

}  // namespace platform
