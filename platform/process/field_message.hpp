// Messages on the stream between the program and a process it started (self_child.hpp): a message is its
// name, each of its fields as a decimal byte count, a colon and that many bytes (any bytes), and a line end:
//   tunnel 2:de 8:192.0.2.1
//   no-tunnel
// Each kind of message has a fixed number of fields and a bound for each. The splitter takes the bytes as
// they arrive and refuses, with one line, a name it does not know, a wrong number of fields, a count that
// is not plain decimal or is over the field's bound, and a missing separator or line end.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/result.hpp"

namespace platform::field_message {

inline constexpr std::size_t kMaxFields = 9;

/// A kind of message: its name (the letters a-z and '-'), its field count and each field's bound in bytes.
struct Shape {
  std::string_view name;
  std::size_t fields;
  std::array<std::size_t, kMaxFields> bounds;
};

/// One whole message: its shape, its fields (views into the bytes split) and its size in bytes.
struct Frame {
  const Shape* shape = nullptr;
  std::array<std::string_view, kMaxFields> fields;
  std::size_t size = 0;
};

/// The first message in `bytes` when it is whole, nothing while it is not whole yet, or why the bytes are
/// not a message of one of `shapes`.
engine::Result<std::optional<Frame>> split(std::string_view bytes, std::span<const Shape> shapes);

/// Takes the next whole message of `shapes` from the front of `buffer`, made a Message by `read` (a
/// `const Frame&` to an engine::Result<Message>): nothing while it has not all arrived, or why the bytes are
/// not such a message (the stream is then out of step).
template <class Message, class Read>
engine::Result<std::optional<Message>> take_next(std::string& buffer, std::span<const Shape> shapes, Read read) {
  const engine::Result<std::optional<Frame>> frame = split(buffer, shapes);
  if (!frame) {
    return engine::failed(frame.error());
  }
  if (!*frame) {
    return std::optional<Message>();
  }
  engine::Result<Message> message = read(**frame);
  buffer.erase(0, (*frame)->size);
  if (!message) {
    return engine::failed(message.error());
  }
  return std::optional<Message>(std::move(*message));
}

/// The message of `shape` holding `fields` (as many as the shape has; their bounds are the caller's).
std::string with_fields(const Shape& shape, std::span<const std::string_view> fields);

}  // namespace platform::field_message
