/*
 * Writes and splits messages made of a name, fields with a byte count before each, and a line end.
 * Because of the counts a field may hold any bytes, spaces and line ends included. split works on
 * whatever has arrived: it returns a frame, an empty optional when more bytes are needed, or an
 * error as soon as the bytes cannot become a valid message.
 */
#include "platform/process/field_message.hpp"

#include <charconv>
#include <system_error>

namespace platform::field_message {
namespace {

constexpr std::size_t kMaxName = 16;

engine::Result<std::optional<Frame>> need_more() { return std::optional<Frame>{}; }

std::string fields_text(std::size_t count) { return std::to_string(count) + (count == 1 ? " field" : " fields"); }

}  // namespace

// The name "get" with the fields "abc" and "" gives "get 3:abc 0:" and a line end. Bounds are not
// checked here.
std::string with_fields(const Shape& shape, std::span<const std::string_view> fields) {
  std::string out(shape.name);
  for (const std::string_view field : fields) {
    out += ' ';
    out += std::to_string(field.size());
    out += ':';
    out += field;
  }
  out += '\n';
  return out;
}

engine::Result<std::optional<Frame>> split(std::string_view bytes, std::span<const Shape> shapes) {
  std::size_t at = 0;
  while (at < bytes.size() && bytes[at] != ' ' && bytes[at] != '\n') {
    const char c = bytes[at];
    if (!((c >= 'a' && c <= 'z') || c == '-')) {
      return engine::failed(std::string("a message name holds only the letters a-z and '-'"));
    }
    // Checked while scanning, so a name without an end is refused at its 17th byte instead of
    // being waited for.
    if (++at > kMaxName) {
      return engine::failed(std::string("a message name is longer than ") + std::to_string(kMaxName) + " bytes");
    }
  }
  if (at == bytes.size()) {
    return need_more();
  }
  const std::string_view name = bytes.substr(0, at);
  const Shape* shape = nullptr;
  for (const Shape& candidate : shapes) {
    if (candidate.name == name) {
      shape = &candidate;
    }
  }
  if (shape == nullptr) {
    return engine::failed("'" + std::string(name) + "' is not a message here");
  }
  Frame frame;
  frame.shape = shape;
  for (std::size_t field = 0; field < shape->fields; ++field) {
    const std::string what = std::string(name) + ": field " + std::to_string(field + 1);
    if (bytes[at] == '\n') {
      return engine::failed(std::string(name) + ": " + fields_text(shape->fields) + " expected, the line ends after " +
                            std::to_string(field));
    }
    if (bytes[at] != ' ') {
      return engine::failed(what + ": a space expected before it");
    }
    ++at;
    const std::size_t colon = bytes.find(':', at);
    const std::size_t digits = (colon == std::string_view::npos ? bytes.size() : colon) - at;
    const std::string bound = std::to_string(shape->bounds[field]);
    // A bound of 4096 allows four digits. A longer count is refused before it is converted, and
    // even before its colon arrives.
    if (digits > bound.size()) {
      return engine::failed(what + ": no byte count of at most " + bound);
    }
    if (colon == std::string_view::npos) {
      for (std::size_t i = at; i < bytes.size(); ++i) {
        if (bytes[i] < '0' || bytes[i] > '9') {
          return engine::failed(what + ": the byte count is not a decimal number");
        }
      }
      return need_more();
    }
    std::size_t count = 0;
    const char* first = bytes.data() + at;
    const auto [end, fault] = std::from_chars(first, first + digits, count);
    // Leading zeros are refused, so each size has one spelling: "5" passes and "05" does not.
    if (digits == 0 || fault != std::errc() || end != first + digits || (digits > 1 && *first == '0')) {
      return engine::failed(what + ": the byte count is not a decimal number");
    }
    // Tested before the field's bytes are awaited, so an oversized field is refused from its count
    // alone.
    if (count > shape->bounds[field]) {
      return engine::failed(what + ": " + std::to_string(count) + " bytes, more than its bound of " + bound);
    }
    at = colon + 1;
    if (bytes.size() - at < count) {
      return need_more();
    }
    frame.fields[field] = bytes.substr(at, count);
    at += count;
    // Keeps `at` on an existing byte for the checks that follow.
    if (at == bytes.size()) {
      return need_more();
    }
  }
  if (bytes[at] != '\n') {
    return engine::failed(std::string(name) + ": the line end expected after " + fields_text(shape->fields));
  }
  // Counts the line end too: "get 3:abc" and its line end make 10. Any bytes after that belong to
  // the next message.
  frame.size = at + 1;
  return std::optional<Frame>(frame);
}

}  // namespace platform::field_message
