// Outside text in an error line: control characters become escapes, everything else stays.
#include <gtest/gtest.h>

#include <string>

#include "engine/text/printable.hpp"

namespace {

TEST(EscapeControls, WritesEveryControlCharacterAsAnEscapeAndKeepsTheRest) {
  struct Row {
    std::string text;
    std::string shown;
  };
  // The NUL row passes its length, 8, because a plain literal would stop after "nul". Backslashes
  // and quotes are not control characters and stay single, and the bytes of UTF-8 letters, all
  // above 0x7f, must not be taken for controls.
  const Row rows[] = {
      {"https://catalogue.example.net/", "https://catalogue.example.net/"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"del\x7f", "del\\x7f"},
      {"\x01\x1f", "\\x01\\x1f"},
      {"back\\slash \"quoted\"", "back\\slash \"quoted\""},
      {"\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD", "\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(engine::escape_controls(row.text), row.shown) << row.shown;
  }
}

}  // namespace
