/*
 * Builds JSON text by appending to one string, so nothing is revisited once written. Values, keys
 * and opening brackets first call separate(), which writes a comma if need_comma_ is set, and then
 * leave that flag right for whatever comes next. Nesting is not tracked: the caller must balance
 * begin and end calls and give each key exactly one value. Texts and keys pass through
 * append_json_string, whose output is pure ASCII.
 */
#include "engine/json/json_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>

namespace engine {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void append_unit(std::string& out, std::uint32_t unit) {
  out += "\\u";
  out += kHex[(unit >> 12) & 0xF];
  out += kHex[(unit >> 8) & 0xF];
  out += kHex[(unit >> 4) & 0xF];
  out += kHex[unit & 0xF];
}

void append_code_point(std::string& out, std::uint32_t code_point) {
  if (code_point >= 0x10000) {
    // Splits into a surrogate pair: U+1F600 leaves offset 0xF600, whose top ten bits 0x3D give
    // D83D and low ten bits 0x200 give DE00.
    const std::uint32_t offset = code_point - 0x10000;
    append_unit(out, 0xD800 + (offset >> 10));
    append_unit(out, 0xDC00 + (offset & 0x3FF));
  } else {
    append_unit(out, code_point);
  }
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes the UTF-8 sequence at text[at]; `length` is the number of bytes it takes, or of the
// longest start of a valid sequence (one replacement character each, as Unicode recommends).
bool decode(std::string_view text, std::size_t at, std::uint32_t& code_point, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t needed = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    code_point = lead & 0x0F;
    low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
    high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    code_point = lead & 0x07;
    low = lead == 0xF0 ? 0x90 : 0x80;   // no overlong forms
    high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
  } else {
    // A stray continuation byte, C0, C1 or anything from F5 up cannot start a sequence, so it is
    // consumed alone.
    length = 1;
    return false;
  }
  length = 1;
  for (std::size_t i = 0; i < needed; ++i) {
    if (at + length >= text.size()) {
      return false;
    }
    const auto byte = static_cast<unsigned char>(text[at + length]);
    // Only the second byte has the narrowed range. E0 80 stops with length 1, so 80 is then read
    // as its own error; E2 82 followed by a letter stops with length 2 and the letter survives.
    if (!is_continuation(byte) || (i == 0 && (byte < low || byte > high))) {
      return false;
    }
    code_point = (code_point << 6) | (byte & 0x3F);
    ++length;
  }
  return true;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 32 && byte <= 126) {
      if (byte == '"' || byte == '\\') {
        out += '\\';
      }
      out += static_cast<char>(byte);
      ++at;
      continue;
    }
    switch (byte) {
      case '\n':
        out += "\\n";
        ++at;
        continue;
      case '\r':
        out += "\\r";
        ++at;
        continue;
      case '\t':
        out += "\\t";
        ++at;
        continue;
      case '\f':
        out += "\\f";
        ++at;
        continue;
      case '\b':
        out += "\\b";
        ++at;
        continue;
      default:
        break;
    }
    // Only the remaining control characters and 127 get here.
    if (byte < 0x80) {
      append_unit(out, byte);
      ++at;
      continue;
    }
    std::uint32_t code_point = 0;
    std::size_t length = 0;
    // On failure code_point may hold a partial value, so it is ignored; length is still at least
    // 1, which keeps the loop advancing.
    append_code_point(out, decode(text, at, code_point, length) ? code_point : 0xFFFD);
    at += length;
  }
  out += '"';
}

JsonWriter& JsonWriter::begin_object() {
  separate();
  out_ += '{';
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  out_ += '}';
  // The closed object is itself a finished value in its parent, so a following sibling needs a
  // comma.
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  separate();
  out_ += '[';
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  out_ += ']';
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  separate();
  append_json_string(out_, name);
  out_ += ':';
  // Cleared so that the value follows the colon directly.
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
  separate();
  append_json_string(out_, text);
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(std::int64_t number) {
  separate();
  // The longest 64-bit integer takes 20 characters with its sign, so the conversion cannot run out
  // of room.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  out_.append(digits, result.ptr);
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(double number) {
  if (!std::isfinite(number)) {
    // Returns before separate() because null() calls it itself; doing both would write two commas.
    return null();
  }
  separate();
  char digits[32];
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  out_.append(digits, result.ptr);
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
  separate();
  out_ += flag ? "true" : "false";
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::null() {
  separate();
  out_ += "null";
  need_comma_ = true;
  return *this;
}

// The text is copied unchecked, so it must be exactly one complete JSON value.
JsonWriter& JsonWriter::raw(std::string_view json) {
  separate();
  out_ += json;
  need_comma_ = true;
  return *this;
}

void JsonWriter::separate() {
  if (need_comma_) {
    out_ += ',';
  }
}

}  // namespace engine
