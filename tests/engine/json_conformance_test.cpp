// Seeded random texts checked against simdjson's full DOM parser, and writer-to-reader round trips.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/json/json_reader.hpp"
#include "engine/json/json_writer.hpp"
#include "tests/support/json_sample_entry.hpp"

namespace {

// The generator's sequence is fixed by the C++ standard, so a failing round comes back with the
// same text on the next run; failures print the round.
constexpr std::uint32_t kSeed = 20240611;

using test_support::write_entries;
using test_support::write_entry;
using Entry = test_support::SampleEntry;

// One member for each kind of value the reader fills, with the optional ones telling null from
// empty. The defaulted comparison covers every member, so a new one is checked as soon as
// json_fields and write know it too.
struct AllKinds {
  std::string s;
  std::optional<std::string> o;
  std::int32_t n = 0;
  float f = 0;
  double d = 0;
  double w = 0;
  bool b = false;
  std::optional<Entry> e;
  std::vector<Entry> v;
  std::optional<std::vector<Entry>> ov;
  bool operator==(const AllKinds&) const = default;
  static constexpr auto json_fields() {
    return std::tuple{
        engine::json_field("s", &AllKinds::s), engine::json_field("o", &AllKinds::o),
        engine::json_field("n", &AllKinds::n), engine::json_field("f", &AllKinds::f, engine::json_any_number),
        engine::json_field("d", &AllKinds::d), engine::json_field("w", &AllKinds::w, engine::json_whole_number),
        engine::json_field("b", &AllKinds::b), engine::json_field("e", &AllKinds::e),
        engine::json_field("v", &AllKinds::v), engine::json_field("ov", &AllKinds::ov)};
  }
};

// Names no members, so whatever the text holds is skipped; the reader must still find syntax
// errors in the parts it skips.
struct SkipsAll {
  static constexpr auto json_fields() { return std::tuple{}; }
};

// Writes the members under the names json_fields reads, with null for an empty optional. A float
// widens to double without loss, and `w` may go through an integer because its field takes whole
// numbers only.
std::string write(const AllKinds& r) {
  engine::JsonWriter out;
  out.begin_object().key("s").value(r.s).key("o");
  r.o ? out.value(*r.o) : out.null();
  out.key("n").value(r.n).key("f").value(static_cast<double>(r.f)).key("d").value(r.d);
  out.key("w").value(static_cast<std::int64_t>(r.w)).key("b").value(r.b).key("e");
  // Both arms of ?: must be void here, so the writer that null() returns is cast away.
  r.e ? write_entry(out, *r.e) : void(out.null());
  out.key("v");
  write_entries(out, r.v);
  out.key("ov");
  write_entries(out, r.ov);
  return out.end_object().take();
}

// Starting texts for the mutations. The first fills every member of AllKinds and adds an unknown
// one, which is why the round trips use it; the others bring JSON inside a string, escapes, loose
// spacing and deep nesting.
const std::vector<std::string>& seeds() {
  static const std::vector<std::string> texts = {
      R"({"s":"de","o":"10.0.0.1","n":443,"f":0.5,"d":-97.822,"w":-3,"b":true,"e":{"c":"us","p":8443},)"
      R"("v":[{"c":"fr","p":1},{"c":null,"p":-2}],"ov":[],"x":[1,2.5e-3,{"y":null}]})",
      R"({"ret":"200","data":"{\"nodes\":[{\"c\":\"de\",\"i\":\"10.0.0.1\",\"p\":443}]}","actionId":"30008"})",
      R"({"status":"success","lat":37.751,"lon":-97.822,"city":"Ashburn","s":"\u00e9\ud83d\ude00\n\t\\\"/"})",
      R"({ "e" : null , "ov" : null , "v" : [ ] , "b" : false , "o" : null , "n" : -2147483648 })",
      R"({"a":[[[[{"b":[true,false,null,0,-0.0,1E+2]}]]]],"s":"x"})",
  };
  return texts;
}

// Makes one to three random edits: overwrite a character, insert one, erase up to three, or copy a
// piece of up to twelve to another place. Most results stay close to valid JSON, where two parsers
// are likeliest to differ.
std::string mutate(std::string text, std::mt19937& random) {
  // The zero byte is added as a character because a literal would end at it; the last three bytes
  // are not valid UTF-8 on their own.
  static const std::string alphabet = std::string("{}[]\":,\\ \t\n0123456789.eE-+tfnrulxu") + '\0' + "\x80\xC3\xFF";
  const int edits = 1 + static_cast<int>(random() % 3);
  // An edit can erase the whole text; stopping then keeps the `%` below from dividing by zero.
  for (int edit = 0; edit < edits && !text.empty(); ++edit) {
    const std::size_t at = random() % text.size();
    const char c = alphabet[random() % alphabet.size()];
    switch (random() % 4) {
      case 0:
        text[at] = c;
        break;
      case 1:
        text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c);
        break;
      case 2:
        text.erase(at, 1 + random() % 3);
        break;
      default: {
        const std::size_t length = std::min<std::size_t>(text.size() - at, 1 + random() % 12);
        text.insert(random() % text.size(), text.substr(at, length));
        break;
      }
    }
  }
  return text;
}

TEST(JsonConformanceTest, AcceptsExactlyTheTextsTheFullParserAccepts) {
  std::mt19937 random(kSeed);
  simdjson::dom::parser dom;
  int compared = 0;
  for (int round = 0; round < 20000; ++round) {
    const std::string text = mutate(seeds()[random() % seeds().size()], random);
    simdjson::dom::element root;
    const simdjson::error_code full = dom.parse(text).get(root);
    // The full parser also refuses numbers out of the double range, which a skipped member may hold.
    if (full == simdjson::NUMBER_ERROR) {
      continue;
    }
    // The reader takes only an object at the top level, so a text such as [1] is valid for the
    // full parser and still must be refused.
    const bool expected = full == simdjson::SUCCESS && root.is_object();
    engine::Result<SkipsAll> result = engine::read_json<SkipsAll>(text);
    ASSERT_EQ(result.ok(), expected) << "seed " << kSeed << " round " << round << "\n  text: " << text
                                     << "\n  full parser: " << simdjson::error_message(full)
                                     << "\n  reader: " << result.error();
    ++compared;
  }
  // Makes sure the skipped rounds stay few: at least 15001 of the 20000 must really have been
  // compared.
  EXPECT_GT(compared, 15000);
}

TEST(JsonConformanceTest, WrittenRecordsReadBackTheSame) {
  std::mt19937 random(kSeed);
  int round_trips = 0;
  for (int round = 0; round < 20000; ++round) {
    const std::string text = mutate(seeds()[0], random);
    engine::Result<AllKinds> first = engine::read_json<AllKinds>(text);
    // Many edits break the text or a member's type; such rounds say nothing about the writer and
    // are passed over, while the count at the end makes sure enough remain.
    if (!first) {
      continue;
    }
    const std::string written = write(*first);
    engine::Result<AllKinds> second = engine::read_json<AllKinds>(written);
    ASSERT_TRUE(second) << "round " << round << "\n  text: " << text << "\n  written: " << written
                        << "\n  reader: " << second.error();
    // The second reading is compared with the first, not with the text, since an edit may have
    // renamed or changed a member.
    EXPECT_EQ(*second, *first) << "round " << round << "\n  text: " << text << "\n  written: " << written;
    ++round_trips;
  }
  EXPECT_GT(round_trips, 1000);
}

// Any bytes at all come out of the writer as a JSON string that reads back; valid UTF-8 reads back unchanged.
TEST(JsonConformanceTest, WrittenStringsReadBack) {
  std::mt19937 random(kSeed);
  // Code points from every range the escaping treats differently.
  const std::uint32_t ranges[][2] = {{0, 0x1F},       {0x20, 0x7E},     {0x7F, 0x7F},       {0x80, 0x7FF},
                                     {0x800, 0xD7FF}, {0xE000, 0xFFFF}, {0x10000, 0x10FFFF}};
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    // Even rounds build valid UTF-8 from code points; odd rounds take any bytes.
    const bool valid = round % 2 == 0;
    const int length = static_cast<int>(random() % 16);
    for (int i = 0; i < length; ++i) {
      if (!valid) {
        text += static_cast<char>(random() % 256);
        continue;
      }
      const auto& range = ranges[random() % std::size(ranges)];
      // Both ends of a range are included, hence the + 1. The ranges leave out 0xD800 to 0xDFFF,
      // the surrogates, which valid UTF-8 cannot hold.
      const std::uint32_t cp = range[0] + random() % (range[1] - range[0] + 1);
      if (cp < 0x80) {
        text += static_cast<char>(cp);
      } else if (cp < 0x800) {
        // Two bytes: the upper bits after 0xC0, the lower six after 0x80. U+00E9 becomes C3 A9;
        // the longer forms below add one six-bit byte each.
        text += static_cast<char>(0xC0 | (cp >> 6));
        text += static_cast<char>(0x80 | (cp & 0x3F));
      } else if (cp < 0x10000) {
        text += static_cast<char>(0xE0 | (cp >> 12));
        text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        text += static_cast<char>(0xF0 | (cp >> 18));
        text += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (cp & 0x3F));
      }
    }
    std::string written = R"({"s":)";
    engine::append_json_string(written, text);
    written += "}";
    for (char c : written) {
      // Bytes from 0x80 up fail whether char is signed or not: they are either negative or above
      // 126.
      ASSERT_TRUE(c >= 32 && c <= 126) << "the writer left a byte outside printable ASCII in " << written;
    }
    engine::Result<AllKinds> read = engine::read_json<AllKinds>(written);
    ASSERT_TRUE(read) << written << ": " << read.error();
    // Holds for the random bytes as well: whatever goes in, the string read back is valid UTF-8.
    EXPECT_TRUE(simdjson::validate_utf8(read->s.data(), read->s.size()));
    // Random bytes can be valid by chance, an empty text for one, and then they too must come back
    // unchanged.
    if (valid || simdjson::validate_utf8(text.data(), text.size())) {
      EXPECT_EQ(read->s, text) << written;
    }
  }
}

}  // namespace
