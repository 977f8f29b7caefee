/*
 * Runs catalogue answers through the answer rule and checks the stored text, the selected entry
 * and the log afterwards. An answer is read in two layers: an envelope whose `ret` must be the
 * string "200", then its `data`, a string that holds the catalogue as JSON of its own.
 * `apply_catalogue_answer` is the bare rule; `on_start_catalogue_answer` adds a repaint on
 * acceptance and a fallback on a refusal. Further tests pin the exact JSON text of an entry and
 * its way back. The last two send the request over HTTP through `HttpRestful` and run the rig
 * until no task waits.
 */
#include "src/net/catalogue.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/json/json_reader.hpp"
#include "engine/json/json_writer.hpp"
#include "engine/runtime/engine.hpp"
#include "platform/demo/demo_services.hpp"
#include "platform/http/curl_http_client.hpp"
#include "src/app/settings.hpp"
#include "src/net/http_restful.hpp"
#include "tests/support/http_engine_rig.hpp"
#include "tests/support/loopback_server.hpp"

namespace {


// The texts are optional so that a row can tell an absent text (`std::nullopt`, written as null)
// from an empty one.
VpnData entry(std::optional<std::string> c, std::optional<std::string> i, std::int32_t p) {
  return VpnData{std::move(c), std::move(i), p};
}

/// The envelope as the catalogue server sends it: the catalogue text encoded once more as a string.
std::string envelope(const std::string& catalogue, const std::string& ret = "200") {
  // Passing the catalogue as a string value makes the writer escape its quotes, so `{"nodes":..`
  // travels as `"{\"nodes\":..`. `ret` is written as a string too, which is why the rows that need
  // a number, a null or no `ret` at all spell out their envelope by hand.
  return engine::JsonWriter()
      .begin_object()
      .key("ret")
      .value(ret)
      .key("data")
      .value(catalogue)
      .key("actionId")
      .value("30008")
      .end_object()
      .take();
}

// Two entries share the country "de" and differ in address and port, so a selection can move
// within one country. The recommended entry equals the first node.
const std::string kCatalogue =
    R"({"nodes":[{"c":"de","i":"10.0.0.1","p":443},{"c":"de","i":"10.0.0.2","p":1194},{"c":"fr","i":"10.0.1.1","p":500}],)"
    R"("recommend":{"c":"de","i":"10.0.0.1","p":443}})";

/// What the layout gave the selected entry before any answer.
const VpnData kLayoutEntry = entry("jp", "192.0.2.1", 1194);

// The quotes keep an absent text, an empty text and the text "null" apart in a failure message.
std::string text_of(const std::optional<std::string>& text) { return text ? "\"" + *text + "\"" : "null"; }
std::string shown(const VpnData& d) {
  return "{" + text_of(d.c) + "," + text_of(d.i) + "," + std::to_string(d.p) + "}";
}

// Each row goes through both functions, each time from fresh variables, so no row depends on the
// one before it.
TEST(CatalogueAnswer, EachEnvelopeFollowsTheAnswerRuleAndTheStartUpFallback) {
  // The defaults describe an answer that is not accepted, so such a row can stop after its
  // outcome.
  struct Row {
    const char* name;
    bool bl;
    std::string str;
    CatalogueOutcome outcome;
    /// After an accepted answer: the stored text and the selected entry.
    std::string node_data = {};
    VpnData selected = kLayoutEntry;
    // One line is expected from every answer that is not accepted, and also from the two accepted
    // catalogues without a recommended entry. The other accepted rows state 0.
    std::size_t log_lines = 1;
  };
  // The unknown members hold a string, a fraction, an array, a number and a boolean. A fraction is
  // therefore harmless in a skipped member, while 443.0 in `p` makes the whole catalogue
  // unreadable.
  const std::string extra_members =
      R"({"nodes":[{"c":"de","i":"10.0.0.1","p":443,"city":"Berlin","load":12.5,"proto":["udp"]}],"version":7,)"
      R"("recommend":{"c":"de","i":"10.0.0.1","p":443,"premium":false}})";
  const std::string lower_case =
      R"({"nodes":[{"c":"gb","i":"10.2.0.1","p":443}],"recommend":{"c":"gb","i":"10.2.0.1","p":443}})";
  const std::string no_recommend = R"({"nodes":[{"c":"fr","i":"10.0.1.1","p":500}]})";
  const std::string null_recommend = R"({"nodes":[],"recommend":null})";
  const std::string non_ascii = R"({"recommend":{"c":"cn","i":"\u4e2d\u56fd.example","p":-1}})";
  // The port limit is tested at its edge: 2147483648 is one more than the largest 32-bit signed
  // value. The catalogue with a `p` sent as a string has a perfectly good `recommend`, so one bad
  // node is enough to reject everything.
  const Row rows[] = {
      {"a good answer stores the text and selects the recommended entry", false, envelope(kCatalogue),
       CatalogueOutcome::accepted, kCatalogue, entry("de", "10.0.0.1", 443), 0},
      {"a failed request changes nothing", true, "HTTP 500", CatalogueOutcome::failed},
      {"ret as the number 200 makes the envelope unreadable", false,
       R"({"ret":200,"data":")" + std::string("{}") + R"(","actionId":"30008"})", CatalogueOutcome::unreadable},
      {"actionId as a number makes the envelope unreadable", false, R"({"ret":"200","data":"{}","actionId":30008})",
       CatalogueOutcome::unreadable},
      {"an answer that is not JSON is unreadable", false, "<html>Bad gateway</html>", CatalogueOutcome::unreadable},
      {"an empty answer is unreadable", false, "", CatalogueOutcome::unreadable},
      {"ret \"200 \" with a trailing space is a refusal", false, envelope(kCatalogue, "200 "),
       CatalogueOutcome::refused},
      {"ret 500 is a refusal", false, envelope(kCatalogue, "500"), CatalogueOutcome::refused},
      {"a result member spelled Ret is skipped, so ret is absent: a refusal", false,
       R"({"Ret":"200","data":"{}","actionId":"30008"})", CatalogueOutcome::refused},
      {"ret null is a refusal", false, R"({"ret":null,"data":"{}"})", CatalogueOutcome::refused},
      {"extra members in envelope, catalogue and entry are ignored", false,
       R"({"ret":"200","data":)" + engine::JsonWriter().value(extra_members).take() + R"(,"actionId":"30008","ts":1})",
       CatalogueOutcome::accepted, extra_members, entry("de", "10.0.0.1", 443), 0},
      {"lower-case country codes are kept as sent", false, envelope(lower_case), CatalogueOutcome::accepted, lower_case,
       entry("gb", "10.2.0.1", 443), 0},
      {"non-ASCII addresses and negative ports are kept as sent", false, envelope(non_ascii),
       CatalogueOutcome::accepted, non_ascii, entry("cn", "\xE4\xB8\xAD\xE5\x9B\xBD.example", -1), 0},
      {"a catalogue without recommend is stored and the selected entry stays", false, envelope(no_recommend),
       CatalogueOutcome::accepted, no_recommend, kLayoutEntry, 1},
      {"a catalogue with a null recommend is stored and the selected entry stays", false, envelope(null_recommend),
       CatalogueOutcome::accepted, null_recommend, kLayoutEntry, 1},
      {"a p sent as a string makes the catalogue unreadable and nothing is kept", false,
       envelope(R"({"nodes":[{"c":"de","i":"10.0.0.1","p":"443"}],"recommend":{"c":"de","i":"10.0.0.1","p":443}})"),
       CatalogueOutcome::bad_catalogue},
      {"a p with a fraction makes the catalogue unreadable", false,
       envelope(R"({"recommend":{"c":"de","i":"10.0.0.1","p":443.0}})"), CatalogueOutcome::bad_catalogue},
      {"a p past 32 bits makes the catalogue unreadable", false,
       envelope(R"({"recommend":{"c":"de","i":"10.0.0.1","p":2147483648}})"), CatalogueOutcome::bad_catalogue},
      {"data that is not JSON is not kept", false, envelope("not a catalogue"), CatalogueOutcome::bad_catalogue},
      {"an accepted envelope without data keeps nothing", false, R"({"ret":"200","actionId":"30008"})",
       CatalogueOutcome::bad_catalogue},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const bool accepted = row.outcome == CatalogueOutcome::accepted;

    // The list page's use: the rule alone.
    std::string node_data;
    VpnData selected = kLayoutEntry;
    // Empties the log first, because the start-up half of the previous row may have written to it
    // and the count below must cover one call only.
    engine::Log::instance().take();
    EXPECT_EQ(apply_catalogue_answer(row.bl, row.str, node_data, selected), row.outcome);
    EXPECT_EQ(engine::Log::instance().take().size(), row.log_lines);
    EXPECT_EQ(node_data, accepted ? row.node_data : "");
    EXPECT_EQ(selected, accepted ? row.selected : kLayoutEntry) << shown(selected);

    // The start-up's handler: the same rule, a repaint on acceptance and the "US" fallback on a refusal.
    std::string start_node_data = "left from before";
    // Here the stored text starts non-empty, which separates "cleared" (a refusal) from "left
    // alone" (a failed or unreadable answer).
    VpnData start_selected = kLayoutEntry;
    int repaints = 0;
    on_start_catalogue_answer(row.bl, row.str, start_node_data, start_selected, [&repaints] { ++repaints; });
    EXPECT_EQ(repaints, accepted ? 1 : 0);
    if (row.outcome == CatalogueOutcome::refused) {
      EXPECT_EQ(start_node_data, "");
      EXPECT_EQ(start_selected, entry("US", "192.0.2.1", 1194)) << "the fallback changes the country code only";
    } else {
      EXPECT_EQ(start_node_data, accepted ? row.node_data : "left from before");
      EXPECT_EQ(start_selected, accepted ? row.selected : kLayoutEntry) << shown(start_selected);
    }
  }
}

// Here the text and the entry are carried from answer to answer, unlike in the table above, so
// each step relies on what the previous one left.
TEST(CatalogueAnswer, EachGoodAnswerSelectsItsRecommendAgainAndABadOneKeepsTheLastGoodCatalogue) {
  const std::string second =
      R"({"nodes":[{"c":"fr","i":"10.0.1.1","p":500}],"recommend":{"c":"fr","i":"10.0.1.1","p":500}})";
  std::string node_data;
  VpnData selected = kLayoutEntry;
  ASSERT_EQ(apply_catalogue_answer(false, envelope(kCatalogue), node_data, selected), CatalogueOutcome::accepted);
  selected = entry("de", "10.0.0.2", 1194);  // a row the user tapped in between
  // The new recommended entry replaces the tapped one, even though the user chose it after the
  // first answer.
  ASSERT_EQ(apply_catalogue_answer(false, envelope(second), node_data, selected), CatalogueOutcome::accepted);
  EXPECT_EQ(node_data, second);
  EXPECT_EQ(selected, entry("fr", "10.0.1.1", 500));

  // The data is valid JSON this time, but `nodes` is a number instead of a list, so it fails on
  // its type.
  EXPECT_EQ(apply_catalogue_answer(false, envelope("{\"nodes\":7}"), node_data, selected),
            CatalogueOutcome::bad_catalogue);
  // The bare rule leaves text and entry alone on a refusal; the "US" fallback belongs to the
  // start-up handler.
  EXPECT_EQ(apply_catalogue_answer(false, envelope(kCatalogue, "500"), node_data, selected), CatalogueOutcome::refused);
  EXPECT_EQ(node_data, second) << "only a readable catalogue replaces the kept text";
  EXPECT_EQ(selected, entry("fr", "10.0.1.1", 500));
}

// The comparison is on the full text, so member order, the absence of spaces and the case of hex
// digits all count.
TEST(ConnectMessage, WritesExactlyCIAndPWithTheEscapingRules) {
  struct Row {
    const char* name;
    VpnData entry;
    std::string expected;
  };
  // Texts with a NUL or other control bytes are built with an explicit length, since a plain
  // literal would end at the NUL. Surrogate example: U+1F600 minus 0x10000 is 0xF600; its upper
  // ten bits 0x3D give D83D and its lower ten bits 0x200 give DE00.
  const Row rows[] = {
      {"plain entry", entry("de", "10.0.0.1", 443), R"({"c":"de","i":"10.0.0.1","p":443})"},
      {"quotes and backslash get a backslash", entry("a\"b", "c\\d", 1), R"({"c":"a\"b","i":"c\\d","p":1})"},
      {"named control characters", entry("\n\r\t", "\f\b", 2), R"({"c":"\n\r\t","i":"\f\b","p":2})"},
      {"other control characters and DEL as upper-case \\u", entry(std::string("\x01\x1f", 2), "\x7f", 3),
       R"({"c":"\u0001\u001F","i":"\u007F","p":3})"},
      {"a NUL character", entry(std::string("a\0b", 3), "", 4), R"({"c":"a\u0000b","i":"","p":4})"},
      {"printable ASCII stands as itself, slash and tilde included", entry(" /~<>&'", "a b", 5),
       R"({"c":" /~<>&'","i":"a b","p":5})"},
      {"non-ASCII as \\u with upper-case hex", entry("\xC3\xA9", "\xE4\xB8\xAD\xEF\xBF\xBD", 6),
       R"({"c":"\u00E9","i":"\u4E2D\uFFFD","p":6})"},
      {"characters past the BMP as surrogate pairs", entry("\xF0\x9F\x98\x80", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 7),
       R"({"c":"\uD83D\uDE00","i":"\uD83C\uDDE9\uD83C\uDDEA","p":7})"},
      {"negative port with a minus sign", entry("de", "10.0.0.1", -443), R"({"c":"de","i":"10.0.0.1","p":-443})"},
      {"the extreme ports", entry("x", "y", std::numeric_limits<std::int32_t>::min()),
       R"({"c":"x","i":"y","p":-2147483648})"},
      {"the largest port has no grouping", entry("x", "y", std::numeric_limits<std::int32_t>::max()),
       R"({"c":"x","i":"y","p":2147483647})"},
      {"absent texts as null", entry(std::nullopt, std::nullopt, 0), R"({"c":null,"i":null,"p":0})"},
      {"a broken UTF-8 byte as the replacement character", entry("\xFF", "ok", 8), R"({"c":"\uFFFD","i":"ok","p":8})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(WriteVpnData(row.entry), row.expected);
  }
}

TEST(ConnectMessage, ReadsBackAsTheSameEntry) {
  // Mixes a quote, a backslash, a newline, a tab, a three-byte and a four-byte character and a
  // negative port, so the reader has to undo each kind of escape, a surrogate pair included.
  const VpnData original = entry("d\"e\\\n\xE4\xB8\xAD\xF0\x9F\x98\x80", "10.0.0.1\t", -7);
  const auto read = engine::read_json<VpnData>(WriteVpnData(original));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, original);
}

using Rig = test_support::HttpEngineRig;

// The whole path over HTTP: the demo service wraps the catalogue file, the client fetches it and
// the start-up handler applies it.
TEST(CatalogueRequest, TheStartUpRequestToTheDemoServiceSelectsItsRecommendedServer) {
  const std::string catalogue =
      platform::DemoServices::read_catalogue_file(std::string(VPNUI_SOURCE_DIR) + "/assets/demo/catalogue.json");
  platform::DemoServices services(catalogue);
  platform::CurlHttpSettings trust;
  // The client is given the demo service's own trust anchor, so the service has to exist before
  // the rig is built from these settings.
  trust.ca_pem = services.trust_anchor_pem();
  Rig rig(trust);
  std::string node_data;
  VpnData selected;
  int repaints = 0;
  // The handler captures the locals by reference and runs while the rig is run, so nothing may be
  // checked before the wait below has ended.
  HttpRestful::Instance().Post(services.catalogue_url(), std::string(kDefaultCatalogueBody),
                               [&](bool bl, const std::string& str) {
                                 on_start_catalogue_answer(bl, str, node_data, selected, [&repaints] { ++repaints; });
                               });
  ASSERT_TRUE(rig.run_until([&] { return HttpRestful::Instance().waiting_tasks() == 0; }));
  EXPECT_EQ(repaints, 1);
  // The stored text equals the file exactly, although it was escaped into the envelope on its way.
  EXPECT_EQ(node_data, catalogue);
  // The expected entry is read from the same text, so the demo catalogue can change without
  // touching this test, as long as it still recommends a server.
  const auto expected = engine::read_json<VpnNode>(catalogue);
  ASSERT_TRUE(expected && expected->recommend);
  EXPECT_EQ(selected, *expected->recommend);
}

// The two paths fail at different layers: "/refuses" succeeds as HTTP but carries `ret` "403",
// while "/broken" carries a good envelope under HTTP status 502. The status wins there, so the
// body is not applied.
TEST(CatalogueRequest, OverHttpsARefusalAppliesTheFallbackAndAFailureChangesNothing) {
  test_support::LoopbackServer server(test_support::LoopbackServer::Scheme::https);
  server.answer("/refuses", {200, envelope(kCatalogue, "403"), "application/json"});
  server.answer("/broken", {502, envelope(kCatalogue), "application/json"});
  platform::CurlHttpSettings settings;
  settings.ca_file = server.certificate_file();
  Rig rig(settings);
  struct Row {
    const char* path;
    std::string node_data;
    VpnData selected;
  };
  // Both rows start from "kept" and the layout entry: the refusal must clear the text and set
  // "US", the failure must leave both.
  const Row rows[] = {{"/refuses", "", entry("US", "192.0.2.1", 1194)}, {"/broken", "kept", kLayoutEntry}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    std::string node_data = "kept";
    VpnData selected = kLayoutEntry;
    int repaints = 0;
    HttpRestful::Instance().Post(server.url(row.path), std::string(kDefaultCatalogueBody),
                                 [&](bool bl, const std::string& str) {
                                   on_start_catalogue_answer(bl, str, node_data, selected, [&repaints] { ++repaints; });
                                 });
    ASSERT_TRUE(rig.run_until([&] { return HttpRestful::Instance().waiting_tasks() == 0; }));
    EXPECT_EQ(repaints, 0);
    EXPECT_EQ(node_data, row.node_data);
    EXPECT_EQ(selected, row.selected);
    // Stops here if no request arrived, since `back()` on an empty list is undefined.
    ASSERT_FALSE(server.requests().empty());
    EXPECT_EQ(server.requests().back().body, kDefaultCatalogueBody);
  }
}

}  // namespace
