// Counting UTF-8 text in characters (code points), never bytes. A byte that does not start a valid
// sequence counts as one character of its own.
#pragma once

#include <cstddef>
#include <string_view>

namespace engine::utf8 {

/// Byte length of the sequence starting at `text[at]` (1 for an invalid or truncated one).
std::size_t sequence_length(std::string_view text, std::size_t at);
/// Number of characters in `text`.
std::size_t length(std::string_view text);
/// Byte offset of character number `index` (the byte size when `index` is at or past the end).
std::size_t offset_of(std::string_view text, std::size_t index);
/// Decodes the character at `text[at]`; invalid bytes decode as U+FFFD.
char32_t decode(std::string_view text, std::size_t at);

}  // namespace engine::utf8
