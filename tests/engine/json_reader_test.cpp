/*
 * Feeds JSON texts to engine::read_json and compares the outcome with the exact text expected, for
 * good input and for refused input alike. The record types list their members through json_fields,
 * and the show overloads turn a filled record into one line. read_as joins the two steps and gives
 * back either that line or the error message, so most tests are tables of rows handed to check.
 * The remaining tests call read_json directly: a round trip through JsonWriter, the nesting limit,
 * value() and error(), and reads on several threads.
 */
#include "engine/json/json_reader.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/json/json_writer.hpp"

namespace {

using namespace std::string_literals;

// The records of the app's messages, declared here as the app declares its own.
struct VpnData {
  // An optional text takes both a missing member and a JSON null as nullopt, so the two cases look
  // the same after reading.
  std::optional<std::string> c;
  std::optional<std::string> i;
  // A plain integer has no absent state: a missing p keeps this 0, while an explicit null is
  // refused with an error. The text must be a whole number in the 32-bit range.
  std::int32_t p = 0;
  // Pairs the JSON name with the member it fills. The reader matches names by exact bytes, so a
  // member left out of this tuple would be skipped as unknown and keep its default.
  static constexpr auto json_fields() {
    return std::tuple{engine::json_field("c", &VpnData::c), engine::json_field("i", &VpnData::i),
                      engine::json_field("p", &VpnData::p)};
  }
};

struct VpnNode {
  // Optional around the vector keeps "no list" apart from "empty list": null or a missing member
  // gives nullopt, and [] gives a vector with no elements. The elements themselves are plain
  // records, so a null inside the array is refused.
  std::optional<std::vector<VpnData>> nodes;
  std::optional<VpnData> recommend;
  static constexpr auto json_fields() {
    return std::tuple{engine::json_field("nodes", &VpnNode::nodes),
                      engine::json_field("recommend", &VpnNode::recommend)};
  }
};

struct JsonData {
  // data is a text that itself holds a JSON document. Reading this record only unescapes it, and a
  // second read_json turns the text into a VpnNode.
  std::optional<std::string> ret, data, actionId;
  static constexpr auto json_fields() {
    return std::tuple{engine::json_field("ret", &JsonData::ret), engine::json_field("data", &JsonData::data),
                      engine::json_field("actionId", &JsonData::actionId)};
  }
};

// A hand-written file's records, where a misspelt or doubled key is refused.
struct ExactEntry {
  // Switches this record from skipping unknown members and letting the last repeat win to refusing
  // both. The outer ExactFile sets the flag for itself as well.
  static constexpr bool json_exact_members = true;
  std::optional<std::string> c;
  std::int32_t p = 0;
  static constexpr auto json_fields() {
    return std::tuple{engine::json_field("c", &ExactEntry::c), engine::json_field("p", &ExactEntry::p)};
  }
};

struct ExactFile {
  static constexpr bool json_exact_members = true;
  std::vector<ExactEntry> nodes;
  std::optional<ExactEntry> one;
  static constexpr auto json_fields() {
    return std::tuple{engine::json_field("nodes", &ExactFile::nodes), engine::json_field("one", &ExactFile::one)};
  }
};

struct ConnectType {
  std::int32_t tp = 0;
  static constexpr auto json_fields() { return std::tuple{engine::json_field("tp", &ConnectType::tp)}; }
};

struct SpeedInfo {
  // Stored as floats but read under json_whole_number, so the text must be an integer in the
  // 32-bit range: 2048 is taken and 2048.0 is refused. Large integers lose precision on the way
  // into a float, and 16777217 arrives as 16777216.
  float In = 0, Out = 0, diffIn = 0, diffOut = 0;
  static constexpr auto json_fields() {
    return std::tuple{engine::json_field("In", &SpeedInfo::In, engine::json_whole_number),
                      engine::json_field("Out", &SpeedInfo::Out, engine::json_whole_number),
                      engine::json_field("diffIn", &SpeedInfo::diffIn, engine::json_whole_number),
                      engine::json_field("diffOut", &SpeedInfo::diffOut, engine::json_whole_number)};
  }
};

struct LocationData {
  // Doubles declared without a rule accept integers, fractions and exponents, but not null or a
  // quoted number. A missing coordinate stays 0 and cannot be told from a real 0.
  double lat = 0, lon = 0;
  std::optional<std::string> regionName, city, country, timezone;
  static constexpr auto json_fields() {
    return std::tuple{engine::json_field("lat", &LocationData::lat),
                      engine::json_field("lon", &LocationData::lon),
                      engine::json_field("regionName", &LocationData::regionName),
                      engine::json_field("city", &LocationData::city),
                      engine::json_field("country", &LocationData::country),
                      engine::json_field("timezone", &LocationData::timezone)};
  }
};

struct Endpoint {
  std::string url;
  std::string body;
  static constexpr auto json_fields() {
    return std::tuple{engine::json_field("url", &Endpoint::url), engine::json_field("body", &Endpoint::body)};
  }
};

struct MapSettings {
  std::string tiles;
  std::int32_t zoom = 3;
  static constexpr auto json_fields() {
    return std::tuple{engine::json_field("tiles", &MapSettings::tiles), engine::json_field("zoom", &MapSettings::zoom)};
  }
};

struct Settings {
  Endpoint catalogue;
  // This default differs from that of a bare Endpoint, whose url is empty. It lets the tests see
  // that a nested record starts from its value in a default Settings: reading only a body here
  // must leave this url in place.
  Endpoint geolocation{"http://geo.invalid/json/", ""};
  MapSettings map;
  static constexpr auto json_fields() {
    return std::tuple{engine::json_field("catalogue", &Settings::catalogue),
                      engine::json_field("geolocation", &Settings::geolocation),
                      engine::json_field("map", &Settings::map)};
  }
};

// The two booleans default to opposite values, so a row that reads true into Term and false into
// Shown proves both were written and not just left alone.
struct Flags {
  bool Term = false;
  bool Shown = true;
  float gauge = 0;
  static constexpr auto json_fields() {
    // json_any_number lets this float take fractions such as 0.25, unlike the floats of SpeedInfo.
    // The value must still fit a 32-bit float, so 1e39 is refused although a double could hold it.
    return std::tuple{engine::json_field("Term", &Flags::Term), engine::json_field("Shown", &Flags::Shown),
                      engine::json_field("gauge", &Flags::gauge, engine::json_any_number)};
  }
};

// With an empty tuple each member of the input is unknown and gets skipped, which tests skipping
// on its own. The text must still be well formed and within the nesting limit.
struct Nothing {
  static constexpr auto json_fields() { return std::tuple{}; }
};

// Each record shown as one line, texts in their JSON form so that nothing hides.
std::string show(const std::optional<std::string>& text) {
  std::string out;
  if (!text) {
    // Absent prints as null without quotes, while a text made of those four letters prints with
    // quotes, so the two cannot be confused in an expected line.
    return "null";
  }
  engine::append_json_string(out, *text);
  return out;
}
// The explicit optional selects the overload above. Passing text on unchanged would call this same
// function again without end.
std::string show(const std::string& text) { return show(std::optional<std::string>(text)); }
template <class Number>
std::string show_number(Number number) {
  // to_chars without a precision writes the shortest digits that read back to the same value, at
  // most 24 characters for a double, so 32 are enough. It adds no terminator, hence the string is
  // built from the start of the buffer to the returned end pointer.
  char digits[32];
  return std::string(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}
std::string show(const VpnData& d) { return "{c:" + show(d.c) + ",i:" + show(d.i) + ",p:" + std::to_string(d.p) + "}"; }
std::string show(const VpnNode& n) {
  std::string out = "nodes:";
  if (!n.nodes) {
    out += "null";
  } else {
    out += "[";
    for (const VpnData& d : *n.nodes) {
      // The last character is '[' only before the first element, since show of an entry ends in
      // '}'. That decides the comma without a counter: two entries give [{...},{...}].
      out += (out.back() == '[' ? "" : ",") + show(d);
    }
    out += "]";
  }
  // The parentheses are needed because + binds tighter than ?:, and without them the joined text
  // would become the condition.
  return out + " recommend:" + (n.recommend ? show(*n.recommend) : "null");
}
std::string show(const JsonData& j) {
  return "ret:" + show(j.ret) + " data:" + show(j.data) + " actionId:" + show(j.actionId);
}
std::string show(const ExactEntry& e) { return "{c:" + show(e.c) + ",p:" + std::to_string(e.p) + "}"; }
std::string show(const ExactFile& f) {
  std::string out = "nodes:[";
  for (const ExactEntry& e : f.nodes) {
    out += (out.back() == '[' ? "" : ",") + show(e);
  }
  return out + "] one:" + (f.one ? show(*f.one) : "null");
}
std::string show(const ConnectType& c) { return "tp:" + std::to_string(c.tp); }
std::string show(const SpeedInfo& s) {
  return "In:" + show_number(s.In) + " Out:" + show_number(s.Out) + " diffIn:" + show_number(s.diffIn) +
         " diffOut:" + show_number(s.diffOut);
}
std::string show(const LocationData& l) {
  return "lat:" + show_number(l.lat) + " lon:" + show_number(l.lon) + " regionName:" + show(l.regionName) +
         " city:" + show(l.city) + " country:" + show(l.country) + " timezone:" + show(l.timezone);
}
std::string show(const Settings& s) {
  return "catalogue:" + show(s.catalogue.url) + "," + show(s.catalogue.body) +
         " geolocation:" + show(s.geolocation.url) + "," + show(s.geolocation.body) + " map:" + show(s.map.tiles) +
         "," + std::to_string(s.map.zoom);
}
std::string show(const Flags& f) {
  return std::string("Term:") + (f.Term ? "true" : "false") + " Shown:" + (f.Shown ? "true" : "false") +
         " gauge:" + show_number(f.gauge);
}
std::string show(const Nothing&) { return "{}"; }

// Folds success and refusal into one string, so a row needs a single expected column. The "error "
// prefix is added here and is not part of the reader's own message. Each instantiation has the
// same signature, which is what ReadCase stores.
template <class T>
std::string read_as(std::string_view text) {
  engine::Result<T> result = engine::read_json<T>(text);
  return result ? show(*result) : "error " + result.error();
}

struct ReadCase {
  const char* name;
  // Points at an instance of read_as, so the row picks its record type and rows of different types
  // can share one table.
  std::string (*read)(std::string_view);
  // A std::string rather than a char pointer, because a text may contain a NUL byte that belongs
  // to the input and must count towards its length.
  std::string text;
  std::string expected;
};

// Uses EXPECT, not ASSERT, so one failing row does not hide the rows after it. Row names may
// repeat, so the input text is printed next to the name to tell them apart.
void check(const std::vector<ReadCase>& rows) {
  for (const ReadCase& row : rows) {
    EXPECT_EQ(row.read(row.text), row.expected) << row.name << "\n  text: " << row.text;
  }
}

TEST(JsonReaderTest, FillsEachKindOfMember) {
  // Two rows need working out. 16777217 is 2^24 + 1, halfway between two floats, and rounds to the
  // even neighbour 16777216. In the row with map given twice, the first sets zoom to 9 and the
  // later null puts the whole record back to its default, so zoom ends at 3 and not at 9 or 0.
  check({
      {"entry", read_as<VpnData>, R"({"c":"de","i":"10.0.0.1","p":443})", R"({c:"de",i:"10.0.0.1",p:443})"},
      {"missing members keep their defaults", read_as<VpnData>, "{}", "{c:null,i:null,p:0}"},
      {"null texts are absent", read_as<VpnData>, R"({"c":null,"i":null,"p":-7})", "{c:null,i:null,p:-7}"},
      {"32-bit extremes", read_as<VpnData>, R"({"p":2147483647})", "{c:null,i:null,p:2147483647}"},
      {"32-bit extremes", read_as<VpnData>, R"({"p":-2147483648})", "{c:null,i:null,p:-2147483648}"},
      {"minus zero is an integer", read_as<VpnData>, R"({"p":-0})", "{c:null,i:null,p:0}"},
      {"escapes are unescaped", read_as<VpnData>, R"({"c":"d\u00e9\n\"x\"\/","i":"\ud83d\ude00"})",
       R"({c:"d\u00E9\n\"x\"/",i:"\uD83D\uDE00",p:0})"},
      {"raw UTF-8 is kept", read_as<VpnData>, "{\"c\":\"Z\xC3\xBCrich\"}", R"({c:"Z\u00FCrich",i:null,p:0})"},
      {"whitespace around every token", read_as<VpnData>, " \n{ \"c\" :\t\"de\" ,\r\n \"p\" : 1 } \n\t",
       R"({c:"de",i:null,p:1})"},
      {"an escaped key matches its field", read_as<VpnData>, R"({"\u0070":5,"\u0063":"x"})", R"({c:"x",i:null,p:5})"},
      {"an escape past a key's first eight bytes", read_as<LocationData>, R"({"regio\u006eName" : "x"})",
       R"(lat:0 lon:0 regionName:"x" city:null country:null timezone:null)"},
      {"connection state", read_as<ConnectType>, R"({"tp":2})", "tp:2"},
      {"traffic report", read_as<SpeedInfo>, R"({"In":1,"Out":-2,"diffIn":2048,"diffOut":512})",
       "In:1 Out:-2 diffIn:2048 diffOut:512"},
      {"a missing traffic member is 0", read_as<SpeedInfo>, R"({"diffIn":2048})", "In:0 Out:0 diffIn:2048 diffOut:0"},
      {"whole numbers convert to the nearest float", read_as<SpeedInfo>, R"({"diffIn":16777217})",
       "In:0 Out:0 diffIn:16777216 diffOut:0"},
      {"coordinates take reals and integers", read_as<LocationData>,
       R"({"status":"success","country":"United States","regionName":"Virginia","city":"Ashburn","lat":37.751,)"
       R"("lon":-97,"timezone":"America/Chicago","query":"10.0.0.1"})",
       R"(lat:37.751 lon:-97 regionName:"Virginia" city:"Ashburn" country:"United States" timezone:"America/Chicago")"},
      {"coordinates with exponents", read_as<LocationData>, R"({"lat":1e2,"lon":-5E-1})",
       "lat:100 lon:-0.5 regionName:null city:null country:null timezone:null"},
      {"a huge integer is a double", read_as<LocationData>, R"({"lat":123456789012345678901234567890})",
       "lat:1.2345678901234568e+29 lon:0 regionName:null city:null country:null timezone:null"},
      {"booleans and a float of any number", read_as<Flags>, R"({"Term":true,"Shown":false,"gauge":0.25})",
       "Term:true Shown:false gauge:0.25"},
      {"nested settings", read_as<Settings>,
       R"({"catalogue":{"url":"https://catalogue.invalid/","body":" {\"actionId\": 30008}"},)"
       R"("map":{"tiles":"","zoom":5},"http":{"ca_file":""}})",
       R"(catalogue:"https://catalogue.invalid/"," {\"actionId\": 30008}" geolocation:"http://geo.invalid/json/","")"
       R"( map:"",5)"},
      {"missing nested members keep the record's defaults", read_as<Settings>, R"({"map":{"tiles":"t"}})",
       R"(catalogue:"","" geolocation:"http://geo.invalid/json/","" map:"t",3)"},
      {"null records and texts go back to their defaults", read_as<Settings>,
       R"({"geolocation":null,"map":{"tiles":null,"zoom":9},"map":null})",
       R"(catalogue:"","" geolocation:"http://geo.invalid/json/","" map:"",3)"},
      {"a nested record starts from its value in a default record", read_as<Settings>,
       R"({"geolocation":{"body":"b"}})", R"(catalogue:"","" geolocation:"http://geo.invalid/json/","b" map:"",3)"},
      {"a record with no members skips everything", read_as<Nothing>, R"({"a":[1,{"b":null}],"c":"d"})", "{}"},
  });
}

TEST(JsonReaderTest, MatchesMembersExactlyAndSkipsTheRest) {
  // Skipped members are checked for syntax but not for range, so 1e400 passes here though it is
  // refused for a double member. Repeats replace and do not merge: the second recommend has only
  // i, and c and p from the first must be gone. Likewise the second nodes array leaves one
  // element, not three.
  check({
      {"extra members of every kind are skipped", read_as<VpnData>,
       R"({"x":[1,-2.5e+3,{"y":null,"z":[true,false]}],"c":"de","n":{"p":1,"c":"no"},"p":1,"s":"\u00e9","q":null})",
       R"({c:"de",i:null,p:1})"},
      {"names differing in capitalisation are skipped", read_as<VpnData>, R"({"C":"de","P":5,"c":"fr"})",
       R"({c:"fr",i:null,p:0})"},
      {"an envelope whose result member is capitalised has no ret", read_as<JsonData>, R"({"Ret":"200","data":"x"})",
       R"(ret:null data:"x" actionId:null)"},
      {"a name with extra characters is skipped", read_as<VpnData>, R"({"cc":"x","c ":"y","p\u0000":1})",
       "{c:null,i:null,p:0}"},
      {"skipped members need not fit the rules", read_as<VpnData>, R"({"q":2048.0,"r":1e400,"s":1e-400,"t":"x"})",
       "{c:null,i:null,p:0}"},
      {"a repeated member: the last wins", read_as<VpnData>, R"({"p":1,"c":"a","p":2,"c":null})",
       "{c:null,i:null,p:2}"},
      {"a repeated record replaces the earlier one", read_as<VpnNode>,
       R"({"recommend":{"c":"a","p":1},"recommend":{"i":"b"}})", R"(nodes:null recommend:{c:null,i:"b",p:0})"},
      {"a repeated array replaces the earlier one", read_as<VpnNode>,
       R"({"nodes":[{"p":1},{"p":2}],"nodes":[{"p":3}]})", "nodes:[{c:null,i:null,p:3}] recommend:null"},
  });
}

TEST(JsonReaderTest, ARecordWithExactMembersRefusesUnknownAndRepeatedOnesAtEveryLevel) {
  // The message opens with the path to the member: one.P for a member of a nested record,
  // nodes[1].q for the second element, as indexes count from zero. Repeats are tracked per object,
  // so p may occur once in each of two elements. A null counts as given, so c as null and then as
  // "x" is a repeat.
  check({
      {"known members", read_as<ExactFile>, R"({"nodes":[{"c":"de","p":1}],"one":{"p":2}})",
       R"(nodes:[{c:"de",p:1}] one:{c:null,p:2})"},
      {"an unknown member", read_as<ExactFile>, R"({"nodes":[],"node":[]})", "error node: unknown member"},
      {"an unknown member in a record", read_as<ExactFile>, R"({"one":{"p":1,"P":2}})", "error one.P: unknown member"},
      {"an unknown member in an array's record", read_as<ExactFile>, R"({"nodes":[{"p":1},{"q":2}]})",
       "error nodes[1].q: unknown member"},
      {"an unknown member written with an escape", read_as<ExactFile>, R"({"one":{},"nodes!":[]})",
       R"(error nodes!: unknown member)"},
      {"a member given twice", read_as<ExactFile>, R"({"one":{"p":1},"one":{"p":2}})", "error one: given twice"},
      {"a member given twice in a record", read_as<ExactFile>, R"({"one":{"c":null,"c":"x"}})",
       "error one.c: given twice"},
      {"the same member in two elements is no repeat", read_as<ExactFile>, R"({"nodes":[{"p":1},{"p":2}]})",
       "nodes:[{c:null,p:1},{c:null,p:2}] one:null"},
  });
}

TEST(JsonReaderTest, ReadsTheCatalogueAnswerAndItsDataText) {
  // The data member is expected with its inner quotes still shown as \", since show escapes the
  // text again. The trailing space in "200 " must survive, as texts are not trimmed.
  check({
      {"catalogue", read_as<VpnNode>,
       R"({"nodes":[{"c":"de","i":"10.0.0.1","p":443},{"c":"us","i":"10.0.0.2","p":8443,"load":3}],)"
       R"("recommend":{"c":"de","i":"10.0.0.1","p":443}})",
       R"(nodes:[{c:"de",i:"10.0.0.1",p:443},{c:"us",i:"10.0.0.2",p:8443}] recommend:{c:"de",i:"10.0.0.1",p:443})"},
      {"null array and record", read_as<VpnNode>, R"({"nodes":null,"recommend":null})", "nodes:null recommend:null"},
      {"empty array", read_as<VpnNode>, R"({"nodes":[]})", "nodes:[] recommend:null"},
      {"envelope", read_as<JsonData>, R"({"ret":"200","data":"{\"nodes\":[]}","actionId":"30008"})",
       R"(ret:"200" data:"{\"nodes\":[]}" actionId:"30008")"},
      {"a result with a trailing space is kept as sent", read_as<JsonData>, R"({"ret":"200 "})",
       R"(ret:"200 " data:null actionId:null)"},
  });

  // Builds the same shape with the writer, to check that what JsonWriter produces is what
  // read_json takes back. Calls follow the nesting of the document: key before each member's
  // value, and an end call for each begin.
  engine::JsonWriter catalogue;
  catalogue.begin_object().key("nodes").begin_array();
  catalogue.begin_object().key("c").value("de").key("i").value("10.0.0.1").key("p").value(443).end_object();
  // The quotes and the non-ASCII letter are there to be escaped twice, once in this document and
  // again when it becomes a string inside the envelope. Both layers must come off for the last
  // comparison to hold.
  catalogue.begin_object().key("c").value("ch").key("i").value("Z\xC3\xBCrich \"1\"").key("p").value(-1).end_object();
  // Leaves out i on purpose, so the expected recommend shows i:null next to the two members that
  // were written.
  catalogue.end_array().key("recommend").begin_object().key("c").value("ch").key("p").value(51820).end_object();
  catalogue.end_object();
  // The finished document is kept apart because it serves twice: as the value put into the
  // envelope, and as the exact text the envelope must give back.
  const std::string data = catalogue.take();
  const std::string answer = engine::JsonWriter()
                                 .begin_object()
                                 .key("ret")
                                 .value("200")
                                 .key("data")
                                 .value(data)
                                 .key("actionId")
                                 .value("30008")
                                 .end_object()
                                 .take();

  // First of the two reads: this takes off the outer layer of escaping, and the read_as call below
  // parses the text found inside.
  engine::Result<JsonData> envelope = engine::read_json<JsonData>(answer);
  // ASSERT stops the test here, because the lines below dereference the result and then its
  // optional data, which hold nothing after a refusal.
  ASSERT_TRUE(envelope) << envelope.error();
  ASSERT_TRUE(envelope->data);
  EXPECT_EQ(*envelope->data, data);
  EXPECT_EQ(
      read_as<VpnNode>(*envelope->data),
      R"(nodes:[{c:"de",i:"10.0.0.1",p:443},{c:"ch",i:"Z\u00FCrich \"1\"",p:-1}] recommend:{c:"ch",i:null,p:51820})");
}

TEST(JsonReaderTest, RefusesValuesOutsideEachMembersRule) {
  // The opening shared by the refusals of whole-number members, whether the member is an int32 or
  // a float. The rows add the offending value after it as written in the input, or "an array" or
  // "an object" for the nested kinds.
  const std::string whole = "expected a whole number in the 32-bit range, got ";
  // The quoted value is cut after 40 bytes. With 100 letters that leaves the opening quote and 39
  // letters before the dots. With 38 letters the two-byte \xC3\xA9 would fill bytes 40 and 41, so
  // the cut would split it and the character is dropped whole, leaving 39 bytes. The range rows
  // sit one step past each end: 2147483648 and -2147483649.
  check({
      {"fraction", read_as<VpnData>, R"({"p":2048.0})", "error p: " + whole + "2048.0"},
      {"exponent", read_as<VpnData>, R"({"p":1e3})", "error p: " + whole + "1e3"},
      {"string", read_as<VpnData>, R"({"p":"2048"})", "error p: " + whole + R"("2048")"},
      {"above the range", read_as<VpnData>, R"({"p":2147483648})", "error p: " + whole + "2147483648"},
      {"below the range", read_as<VpnData>, R"({"p":-2147483649})", "error p: " + whole + "-2147483649"},
      {"far above the range", read_as<VpnData>, R"({"p":99999999999999999999999999})",
       "error p: " + whole + "99999999999999999999999999"},
      {"null", read_as<VpnData>, R"({"p":null})", "error p: " + whole + "null"},
      {"boolean", read_as<VpnData>, R"({"p":true})", "error p: " + whole + "true"},
      {"array", read_as<VpnData>, R"({"p":[443]})", "error p: " + whole + "an array"},
      {"object", read_as<ConnectType>, R"({"tp":{}})", "error tp: " + whole + "an object"},
      {"whole-number float with a fraction", read_as<SpeedInfo>, R"({"diffIn":2048.0})",
       "error diffIn: " + whole + "2048.0"},
      {"whole-number float out of range", read_as<SpeedInfo>, R"({"diffOut":4294967296})",
       "error diffOut: " + whole + "4294967296"},
      {"a long value is cut in the message", read_as<VpnData>, "{\"p\":\"" + std::string(100, 'a') + "\"}",
       "error p: " + whole + "\"" + std::string(39, 'a') + "..."},
      {"a cut keeps whole characters", read_as<VpnData>, "{\"p\":\"" + std::string(38, 'a') + "\xC3\xA9\"}",
       "error p: " + whole + "\"" + std::string(38, 'a') + "..."},
      {"text as a number", read_as<JsonData>, R"({"ret":200})", "error ret: expected a string or null, got 200"},
      {"text as a boolean", read_as<JsonData>, R"({"data":false})", "error data: expected a string or null, got false"},
      {"text as an object", read_as<JsonData>, R"({"data":{"nodes":[]}})",
       "error data: expected a string or null, got an object"},
      {"double as a string", read_as<LocationData>, R"({"lat":"37.7"})", R"(error lat: expected a number, got "37.7")"},
      {"double as null", read_as<LocationData>, R"({"lon":null})", "error lon: expected a number, got null"},
      {"double out of range", read_as<LocationData>, R"({"lat":1e400})",
       "error lat: expected a number in the 64-bit floating-point range, got 1e400"},
      {"float of any number out of range", read_as<Flags>, R"({"gauge":1e39})",
       "error gauge: expected a number in the 32-bit floating-point range, got 1e39"},
      {"boolean as a number", read_as<Flags>, R"({"Term":1})", "error Term: expected true or false, got 1"},
      {"boolean as a string", read_as<Flags>, R"({"Term":"true"})",
       R"(error Term: expected true or false, got "true")"},
      {"boolean as null", read_as<Flags>, R"({"Shown":null})", "error Shown: expected true or false, got null"},
      {"record as an array", read_as<VpnNode>, R"({"recommend":[]})",
       "error recommend: expected an object or null, got an array"},
      {"array as an object", read_as<VpnNode>, R"({"nodes":{}})",
       "error nodes: expected an array or null, got an object"},
      {"array element null", read_as<VpnNode>, R"({"nodes":[{"p":1},null]})",
       "error nodes[1]: expected an object, got null"},
      {"array element a number", read_as<VpnNode>, R"({"nodes":[7]})", "error nodes[0]: expected an object, got 7"},
      {"member of an element", read_as<VpnNode>, R"({"nodes":[{},{},{},{"p":2048.0}]})",
       "error nodes[3].p: " + whole + "2048.0"},
      {"member of a nested record", read_as<VpnNode>, R"({"recommend":{"c":5}})",
       "error recommend.c: expected a string or null, got 5"},
      {"member of a nested setting", read_as<Settings>, R"({"map":{"zoom":3.5}})", "error map.zoom: " + whole + "3.5"},
      {"a refusal after good members", read_as<VpnData>, R"({"c":"de","i":"x","p":"443"})",
       "error p: " + whole + R"("443")"},
  });
}

TEST(JsonReaderTest, RefusesTextsThatAreNotOneWellFormedObject) {
  // Shared by the rows whose brackets, commas, colons or keys are wrong. Where the fault lies
  // inside a member, the row puts that member's path before it.
  const std::string structure = "malformed JSON: malformed structure";
  // Faults found at a value carry its path, even in a skipped member: in [1,2} two elements are
  // complete, so the path is x[2], and in [1 2] it is x[1]. Bad UTF-8, raw control characters and
  // unclosed strings are reported for the text as a whole, with no path. The NUL row needs its s
  // suffix, because a plain literal would end at the NUL and leave just {}, which is valid.
  check({
      {"empty", read_as<VpnData>, "", "error malformed JSON: empty text"},
      {"only whitespace", read_as<VpnData>, " \n\t", "error malformed JSON: empty text"},
      {"array at the top", read_as<VpnData>, "[]", "error expected an object at the top level, got an array"},
      {"string at the top", read_as<VpnData>, R"("x")", "error expected an object at the top level, got a string"},
      {"number at the top", read_as<VpnData>, "42", "error expected an object at the top level, got a number"},
      {"null at the top", read_as<VpnData>, "null", "error expected an object at the top level, got null"},
      {"unclosed object", read_as<VpnData>, R"({"c":"de")",
       "error malformed JSON: unclosed object or array, or text after the end"},
      {"unclosed nested object", read_as<VpnNode>, R"({"recommend":{"c":"de"})", "error " + structure},
      {"text after the object", read_as<VpnData>, R"({"c":"de"} x)",
       "error malformed JSON: unclosed object or array, or text after the end"},
      {"second object after the first", read_as<VpnData>, R"({"c":"de"}{})",
       "error malformed JSON: text after the end of the object"},
      {"NUL after the object", read_as<VpnData>, "{}\0"s,
       "error malformed JSON: unclosed object or array, or text after the end"},
      {"trailing comma", read_as<VpnData>, R"({"c":"de",})", "error " + structure},
      {"missing colon", read_as<VpnData>, R"({"c" "de"})", "error " + structure},
      {"missing comma", read_as<VpnData>, R"({"c":"de" "i":"x"})", "error " + structure},
      {"unquoted key", read_as<VpnData>, R"({c:"de"})", "error " + structure},
      {"missing value", read_as<VpnData>, R"({"c":})", "error c: " + structure},
      {"mismatched brackets in a skipped member", read_as<VpnData>, R"({"x":[1,2}})", "error x[2]: " + structure},
      {"mismatched brackets in a skipped member", read_as<VpnData>, R"({"x":{"y":1]})", "error x: " + structure},
      {"missing comma in a skipped array", read_as<VpnData>, R"({"x":[1 2]})", "error x[1]: " + structure},
      {"bad literal in a skipped member", read_as<VpnData>, R"({"x":tru})",
       "error x: malformed JSON: malformed literal"},
      {"bad literal in a skipped member", read_as<VpnData>, R"({"x":nul})",
       "error x: malformed JSON: malformed literal"},
      {"bad null in a text member", read_as<VpnData>, R"({"c":nulls})", "error c: malformed JSON: malformed literal"},
      {"leading zero", read_as<VpnData>, R"({"x":[01]})", "error x[0]: malformed JSON: malformed number 01"},
      {"bare minus", read_as<VpnData>, R"({"p":-})", "error p: malformed JSON: malformed number -"},
      {"dot without digits", read_as<LocationData>, R"({"lat":1.})", "error lat: malformed JSON: malformed number 1."},
      {"letters after a number", read_as<VpnData>, R"({"p":12abc})", "error p: malformed JSON: malformed number 12abc"},
      {"unknown escape", read_as<VpnData>, R"({"c":"\q"})", "error c: malformed JSON: invalid escape in a string"},
      {"lone surrogate escape", read_as<VpnData>, R"({"x":"\ud800"})",
       "error x: malformed JSON: invalid escape in a string"},
      {"bad escape in a key", read_as<VpnData>, R"({"\x":1})", "error \\x: malformed JSON: invalid escape in a string"},
      {"bad escape past a key's first eight bytes", read_as<VpnData>, R"({"abcdefghij\q":1})",
       "error abcdefghij\\q: malformed JSON: invalid escape in a string"},
      {"invalid UTF-8 in a text", read_as<VpnData>, "{\"c\":\"\xFF\"}", "error malformed JSON: invalid UTF-8"},
      {"invalid UTF-8 in a skipped member", read_as<VpnData>, "{\"x\":\"\xC0\xAF\"}",
       "error malformed JSON: invalid UTF-8"},
      {"raw control character in a string", read_as<VpnData>, "{\"c\":\"a\tb\"}",
       "error malformed JSON: control character inside a string"},
      {"unclosed string", read_as<VpnData>, R"({"c":"de})", "error malformed JSON: unclosed string"},
  });
}

TEST(JsonReaderTest, RefusesNestingDeeperThanTheLimit) {
  // Wraps the given number of empty nested arrays in one object, so the text is one level deeper
  // than the argument.
  auto nested = [](int levels) { return "{\"x\":" + std::string(levels, '[') + std::string(levels, ']') + "}"; };
  // The top-level object is the first level.
  EXPECT_TRUE(engine::read_json<VpnData>(nested(engine::kJsonMaxDepth - 1)));
  // The first value is one level too many once the outer object is counted, which together with
  // the accepted text above pins the limit exactly. The second goes far beyond it and must fail
  // with the same message.
  for (int levels : {engine::kJsonMaxDepth, 100000}) {
    engine::Result<VpnData> result = engine::read_json<VpnData>(nested(levels));
    ASSERT_FALSE(result) << levels;
    // Only the two ends of the message are compared, because the path between them repeats [0]
    // once for each level entered.
    EXPECT_TRUE(result.error().starts_with("x[0][0]")) << result.error();
    EXPECT_TRUE(result.error().ends_with("[0]: malformed JSON: nested deeper than 512 levels")) << result.error();
  }
  // The same limit for objects instead of arrays. The text opens 100001 braces, this one and one
  // for each pass of the loop, so the closing side below needs 100000 plus one more. Nothing has
  // no members, so this also shows that depth is counted while skipping.
  std::string objects = "{";
  for (int i = 0; i < 100000; ++i) {
    objects += "\"a\":{";
  }
  EXPECT_TRUE(engine::read_json<Nothing>(objects + std::string(100000, '}') + "}")
                  .error()
                  .ends_with(".a: malformed JSON: nested deeper than 512 levels"));
}

TEST(JsonReaderTest, ValueOfARefusedTextThrowsTheMessage) {
  engine::Result<ConnectType> result = engine::read_json<ConnectType>(R"({"tp":"2"})");
  EXPECT_FALSE(result.ok());
  try {
    (void)result.value();
    // Reached only if value() returned instead of throwing, which would otherwise let the test
    // pass without checking the message.
    FAIL() << "value() of a refused text returned";
  } catch (const engine::ResultError& error) {
    // The exception carries the same message that error() gives, without the "error " that read_as
    // puts in front.
    EXPECT_STREQ(error.what(), R"(tp: expected a whole number in the 32-bit range, got "2")");
  }
  engine::Result<ConnectType> good = engine::read_json<ConnectType>(R"({"tp":1})");
  EXPECT_EQ(good.value().tp, 1);
  // A good result answers error() with an empty string, so calling it needs no check beforehand.
  EXPECT_EQ(good.error(), "");
}

TEST(JsonReaderTest, ReadsTheSameOnEveryThread) {
  std::string big = R"({"nodes":[)";
  for (int i = 0; i < 5000; ++i) {
    // The s suffix makes the literal a std::string; without it this would add two char pointers,
    // which does not compile. The comma is left out before the first entry, and i % 256 keeps the
    // last part of the address within 0 to 255.
    big +=
        (i ? "," : "") + R"({"c":"de","i":"10.0.0.)"s + std::to_string(i % 256) + R"(","p":)" + std::to_string(i) + "}";
  }
  big += "]}";
  std::vector<std::thread> threads;
  // Sized before the threads start, so the elements stay where they are while in use. Each thread
  // writes to its own element alone, and the main thread reads them after the joins, so no lock is
  // needed.
  std::vector<int> sums(4, 0);
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while the threads run. big and sums are
    // captured by reference and outlive the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) {
        // A large text, then a small one, on the same thread's parser.
        engine::Result<VpnNode> node = engine::read_json<VpnNode>(big);
        engine::Result<ConnectType> state = engine::read_json<ConnectType>(R"({"tp":2})");
        // A failed read adds nothing to the sum instead of asserting inside the thread, so it
        // shows up in the comparison after the joins.
        if (node && node->nodes && state) {
          sums[t] += static_cast<int>(node->nodes->size()) + state->tp;
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  // One round adds 5000 nodes and the tp of 2, so five rounds give 25010 for each of the four
  // threads.
  EXPECT_EQ(sums, std::vector<int>(4, 5 * 5002));
}

TEST(JsonReaderTest, ReadsTextsLargerThanAThreadKeeps) {
  // 9 << 20 is 9437184 letters, placed in a member that VpnData does not have. The reader must get
  // past all of them to reach p, which comes last.
  const std::string huge = R"({"x":")" + std::string(std::size_t{9} << 20, 'a') + R"(","p":1})";
  EXPECT_EQ(read_as<VpnData>(huge), "{c:null,i:null,p:1}");
  // A small text between two huge ones on the same thread: anything left over from the first read
  // would show in p here, and the third read shows that a huge text still works after a small one.
  EXPECT_EQ(read_as<VpnData>(R"({"p":2})"), "{c:null,i:null,p:2}");
  EXPECT_EQ(read_as<VpnData>(huge), "{c:null,i:null,p:1}");
}

}  // namespace
