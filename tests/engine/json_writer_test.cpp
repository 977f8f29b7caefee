/*
 * Pins the exact text that the JSON writer produces, byte for byte, with tables of input and
 * expected output. One test passes valid and broken UTF-8 to append_json_string through a small
 * helper, the next builds whole documents with chained JsonWriter calls that end in take(), and
 * the last uses one writer again after take(). A table's rows are complete before its loop starts,
 * so the loops only compare strings. The comparisons are non-fatal and print the row's name, so
 * one failing row does not hide the rows after it.
 */
#include "engine/json/json_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace std::string_literals;

// append_json_string adds to the string it is given, so starting from an empty one leaves exactly
// the literal, surrounding quotes included.
std::string escaped(std::string_view text) {
  std::string out;
  engine::append_json_string(out, text);
  return out;
}

TEST(JsonWriterTest, EscapesStringsExactly) {
  struct Row {
    const char* name;
    // A std::string rather than a char pointer, because the NUL row has to keep its length of
    // three past the embedded zero.
    std::string text;
    std::string expected;
  };
  // In broken UTF-8, a sequence that begins correctly and is cut short becomes one U+FFFD, so E2
  // 82 before "z" gives one. A second byte that the lead byte rules out ends the sequence at once:
  // in E0 80 AF, 80 cannot follow E0, so each of the three bytes gets its own U+FFFD.
  const Row rows[] = {
      {"empty", "", R"("")"},
      {"printable ASCII stands as itself", "de 10.0.0.1 /~{}", R"("de 10.0.0.1 /~{}")"},
      {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
      {"short escapes", "\n\r\t\f\b", R"("\n\r\t\f\b")"},
      {"other controls as upper-case \\u", "\x01\x1f", R"("\u0001\u001F")"},
      {"NUL", "a\0b"s, R"("a\u0000b")"},
      {"DEL", "\x7f", R"("\u007F")"},
      {"two-byte character", "\xC3\xA9", R"("\u00E9")"},
      {"three-byte character", "\xE2\x82\xAC", R"("\u20AC")"},
      {"last character below the surrogates' planes", "\xEF\xBF\xBF", R"("\uFFFF")"},
      {"four-byte character as a surrogate pair", "\xF0\x9F\x98\x80", R"("\uD83D\uDE00")"},
      {"first and last supplementary characters", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", R"("\uD800\uDC00\uDBFF\uDFFF")"},
      {"lone continuation byte", "a\x80z", R"("a\uFFFDz")"},
      {"lead byte at the end", "a\xC3", R"("a\uFFFD")"},
      {"lead byte before ASCII", "\xC3(", R"("\uFFFD(")"},
      {"three-byte sequence cut short is one replacement", "\xE2\x82z", R"("\uFFFDz")"},
      {"four-byte sequence cut short is one replacement", "\xF0\x9F\x98", R"("\uFFFD")"},
      {"overlong form", "\xC0\xAF", R"("\uFFFD\uFFFD")"},
      {"overlong three-byte form", "\xE0\x80\xAF", R"("\uFFFD\uFFFD\uFFFD")"},
      {"encoded surrogate", "\xED\xA0\x80", R"("\uFFFD\uFFFD\uFFFD")"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", R"("\uFFFD\uFFFD\uFFFD\uFFFD")"},
      {"bytes that never start a sequence", "\xF5\xFF\xFE", R"("\uFFFD\uFFFD\uFFFD")"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(escaped(row.text), row.expected) << row.name;
  }
}

TEST(JsonWriterTest, WritesMembersInOrderWithoutWhitespace) {
  struct Row {
    const char* name;
    std::string written;
    std::string expected;
  };
  // Text given to value() is escaped even if it looks like JSON, while raw() puts its text in
  // unchanged; it still counts as a value, so a comma precedes "y". Doubles lose a needless
  // fraction (1.0 becomes 1) but keep the sign of zero.
  const Row rows[] = {
      {"connect message",
       engine::JsonWriter()
           .begin_object()
           .key("c")
           .value("de")
           .key("i")
           .value("10.0.0.1")
           .key("p")
           .value(443)
           .end_object()
           .take(),
       R"({"c":"de","i":"10.0.0.1","p":443})"},
      {"absent texts as null and a negative port",
       engine::JsonWriter().begin_object().key("c").null().key("i").value("x").key("p").value(-1).end_object().take(),
       R"({"c":null,"i":"x","p":-1})"},
      {"64-bit extremes",
       engine::JsonWriter()
           .begin_array()
           .value(std::numeric_limits<std::int64_t>::min())
           .value(std::numeric_limits<std::int64_t>::max())
           .end_array()
           .take(),
       "[-9223372036854775808,9223372036854775807]"},
      {"nesting and commas",
       engine::JsonWriter()
           .begin_object()
           .key("a")
           .begin_array()
           .value(1)
           .value(2)
           .begin_object()
           .key("b")
           .begin_array()
           .end_array()
           .end_object()
           .begin_array()
           .end_array()
           .end_array()
           .key("c")
           .begin_object()
           .end_object()
           .key("d")
           .value(true)
           .key("e")
           .value(false)
           .end_object()
           .take(),
       R"({"a":[1,2,{"b":[]},[]],"c":{},"d":true,"e":false})"},
      {"escaped member names", engine::JsonWriter().begin_object().key("a\"b").value("\xC3\xA9").end_object().take(),
       R"({"a\"b":"\u00E9"})"},
      {"shortest round-trip doubles",
       engine::JsonWriter()
           .begin_array()
           .value(0.1)
           .value(1.0)
           .value(-0.0)
           .value(37.751)
           .value(-97.822)
           .value(1e21)
           .value(5e-324)
           .value(1.0 / 3)
           .end_array()
           .take(),
       "[0.1,1,-0,37.751,-97.822,1e+21,5e-324,0.3333333333333333]"},
      {"non-finite doubles as null",
       engine::JsonWriter()
           .begin_array()
           .value(std::nan(""))
           .value(std::numeric_limits<double>::infinity())
           .value(-std::numeric_limits<double>::infinity())
           .value(1.5)
           .end_array()
           .take(),
       "[null,null,null,1.5]"},
      {"raw JSON as one value",
       engine::JsonWriter()
           .begin_object()
           .key("call")
           .value("connectVpn")
           .key("args")
           .begin_array()
           .value(R"({"c":"de","i":"10.0.0.1","p":443})")
           .end_array()
           .key("x")
           .raw("[1,2]")
           .key("y")
           .value(0)
           .end_object()
           .take(),
       R"({"call":"connectVpn","args":["{\"c\":\"de\",\"i\":\"10.0.0.1\",\"p\":443}"],"x":[1,2],"y":0})"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.written, row.expected) << row.name;
  }
}

TEST(JsonWriterTest, TakeStartsTheWriterAgain) {
  engine::JsonWriter writer;
  writer.begin_array().value(1).end_array();
  // str() leaves the text in place, so take() on the next line still returns it.
  EXPECT_EQ(writer.str(), "[1]");
  EXPECT_EQ(writer.take(), "[1]");
  EXPECT_EQ(writer.str(), "");
  // The result must be "[2]" and not ",[2]": take() has to reset the comma state along with the
  // text.
  writer.begin_array().value(2).end_array();
  EXPECT_EQ(writer.take(), "[2]");
}

}  // namespace
