// Text conversions at the Java boundary: standard UTF-8 to and from Java's UTF-16, and JNI's modified UTF-8.
#include <gtest/gtest.h>

#include "platform/host/utf16.hpp"

namespace {

struct Utf8Row {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

TEST(Utf16, ConvertsValidTextBothWays) {
  // The NUL row gives explicit lengths, because a plain literal would end at the NUL. For the
  // pair, U+1F600 less 0x10000 is 0xF600: its upper ten bits give D83D, its lower ten DE00.
  const Utf8Row rows[] = {
      {"ASCII", "abc", u"abc"},
      {"empty", "", u""},
      {"NUL inside", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"two and three bytes", "\xC3\xA9\xE4\xB8\xAD", u"\u00E9\u4E2D"},
      {"four bytes become a surrogate pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
      {"last code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
  };
  for (const Utf8Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(platform::utf8_to_utf16(row.utf8), row.utf16);
    EXPECT_EQ(platform::utf16_to_utf8(row.utf16), row.utf8);
  }
}

TEST(Utf16, ReplacesBrokenInputWithReplacementCharacters) {
  // Each byte that belongs to no valid sequence yields its own U+FFFD, so E4 B8 cut short gives
  // two.
  const Utf8Row from_utf8[] = {
      {"stray continuation", "a\x80z", u"a\uFFFDz"},
      {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"cut short at the end", "a\xE4\xB8", u"a\uFFFD\uFFFD"},
      {"lead byte then ASCII", "\xE4z", u"\uFFFDz"},
  };
  for (const Utf8Row& row : from_utf8) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(platform::utf8_to_utf16(row.utf8), row.utf16);
  }
  // EF BF BD is U+FFFD in UTF-8. Each unpaired unit is replaced singly, so a swapped pair gives
  // two.
  const Utf8Row from_utf16[] = {
      {"lone high surrogate",
       "a\xEF\xBF\xBD"
       "b",
       u"a\xD83D"
       u"b"},
      {"lone low surrogate", "\xEF\xBF\xBD", u"\xDE00"},
      {"swapped pair", "\xEF\xBF\xBD\xEF\xBF\xBD", u"\xDE00\xD83D"},
  };
  for (const Utf8Row& row : from_utf16) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(platform::utf16_to_utf8(row.utf16), row.utf8);
  }
}

TEST(Utf16, ModifiedUtf8EncodesUnitsOneByOne) {
  EXPECT_EQ(platform::to_modified_utf8("net.vpnui.Player"), "net.vpnui.Player");
  // NUL becomes C0 80, which keeps zero bytes out of the C string.
  EXPECT_EQ(platform::to_modified_utf8(std::string("a\0b", 3)),
            "a\xC0\x80"
            "b");
  EXPECT_EQ(platform::to_modified_utf8("\xC3\xA9"), "\xC3\xA9");
  // Each surrogate is encoded alone in three bytes: D83D gives ED A0 BD.
  EXPECT_EQ(platform::to_modified_utf8("\xF0\x9F\x98\x80"), "\xED\xA0\xBD\xED\xB8\x80");
}

}  // namespace
