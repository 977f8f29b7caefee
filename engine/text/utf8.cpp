/*
 * Walks UTF-8 one character at a time. `sequence_length` does all the validation and the other
 * functions step by its result; because it returns at least 1, even for bad bytes, their loops
 * always advance.
 */
#include "engine/text/utf8.hpp"

namespace engine::utf8 {
namespace {

bool continuation(unsigned char c) { return (c & 0xC0U) == 0x80U; }

}  // namespace

// `at` must be below `text.size()`, since the lead byte is read unchecked.
std::size_t sequence_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t len = 1;
  // C0 and C1 could only begin overlong forms, so two-byte leads start at C2.
  if (lead >= 0xC2U && lead <= 0xDFU) {
    len = 2;
  } else if (lead >= 0xE0U && lead <= 0xEFU) {
    len = 3;
  } else if (lead >= 0xF0U && lead <= 0xF4U) {
    len = 4;
  } else {
    return 1;
  }
  if (at + len > text.size()) {
    return 1;
  }
  for (std::size_t i = 1; i < len; ++i) {
    if (!continuation(static_cast<unsigned char>(text[at + i]))) {
      return 1;
    }
  }
  const auto second = static_cast<unsigned char>(text[at + 1]);
  // Overlong forms, surrogates and code points past U+10FFFF are not valid sequences.
  if ((lead == 0xE0U && second < 0xA0U) || (lead == 0xEDU && second >= 0xA0U) || (lead == 0xF0U && second < 0x90U) ||
      (lead == 0xF4U && second >= 0x90U)) {
    return 1;
  }
  return len;
}

std::size_t length(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at += sequence_length(text, at)) {
    ++count;
  }
  return count;
}

std::size_t offset_of(std::string_view text, std::size_t index) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < index && at < text.size(); ++i) {
    at += sequence_length(text, at);
  }
  return at;
}

char32_t decode(std::string_view text, std::size_t at) {
  const std::size_t len = sequence_length(text, at);
  const auto lead = static_cast<unsigned char>(text[at]);
  if (len == 1) {
    return lead < 0x80U ? static_cast<char32_t>(lead) : U'\uFFFD';
  }
  // The mask keeps the lead's payload bits. For E2 82 AC, `len` is 3 and the mask 0x0F: 2, then
  // 0x82, then 0x20AC.
  char32_t cp = lead & (0xFFU >> (len + 1));
  for (std::size_t i = 1; i < len; ++i) {
    cp = (cp << 6U) | (static_cast<unsigned char>(text[at + i]) & 0x3FU);
  }
  return cp;
}

}  // namespace engine::utf8
