// The host protocol's lines: host call lines as the host reads them, host message lines as the front end
// reads them, and the JNI signatures that host call arguments select.
#include "engine/host/host_protocol.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "engine/host/host_channel.hpp"
#include "platform/host/jni_signature.hpp"

namespace {

using engine::HostArg;
using Longs = std::vector<std::int64_t>;

// The same arguments are checked against two results, the call line and the JNI signature, so that
// the two ways of sending a call cannot drift apart in the kinds they support.
struct CallLineRow {
  const char* name;
  std::string method;
  std::vector<HostArg> args;
  std::string line;
  std::string signature;
};

TEST(HostCallLine, WritesEachArgumentKindAndEscapesTexts) {
  const CallLineRow rows[] = {
      {"no arguments", "disconnectVpn", {}, R"({"call":"disconnectVpn","args":[]})", "()V"},
      {"JSON text as a string",
       "connectVpn",
       {std::string(R"({"c":"de","i":"10.0.0.1","p":443})")},
       R"({"call":"connectVpn","args":["{\"c\":\"de\",\"i\":\"10.0.0.1\",\"p\":443}"]})",
       "(Ljava/lang/String;)V"},
      {"empty string", "showIntAd", {std::string()}, R"({"call":"showIntAd","args":[""]})", "(Ljava/lang/String;)V"},
      {"int", "showBannerAd", {std::int32_t{0}}, R"({"call":"showBannerAd","args":[0]})", "(I)V"},
      {"int extremes",
       "m",
       {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()},
       R"({"call":"m","args":[-2147483648,2147483647]})",
       "(II)V"},
      {"long[] and int",
       "StartShock",
       {Longs{0, -5}, std::int32_t{-1}},
       R"({"call":"StartShock","args":[[0,-5],-1]})",
       "([JI)V"},
      {"long[] extremes and empty long[]",
       "m",
       {Longs{std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}, Longs{}},
       R"({"call":"m","args":[[-9223372036854775808,9223372036854775807],[]]})",
       "([J[J)V"},
      {"text, boolean, text",
       "endMission",
       {std::string("a"), true, std::string("b")},
       R"({"call":"endMission","args":["a",true,"b"]})",
       "(Ljava/lang/String;ZLjava/lang/String;)V"},
      {"false", "m", {false}, R"({"call":"m","args":[false]})", "(Z)V"},
      {"escapes",
       "UMOnEvent",
       {std::string("q\"b\\n\nt\tc\x01"), std::string("\xC3\xA9\xF0\x9F\x98\x80")},
       R"({"call":"UMOnEvent","args":["q\"b\\n\nt\tc\u0001","\u00E9\uD83D\uDE00"]})",
       "(Ljava/lang/String;Ljava/lang/String;)V"},
      {"method name escaped", "a\"b", {}, R"({"call":"a\"b","args":[]})", "()V"},
  };
  for (const CallLineRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The expected lines have no newline at their end, so whoever writes the line has to add it.
    EXPECT_EQ(engine::host_call_line(row.method, row.args), row.line);
    EXPECT_EQ(platform::jni_signature(row.args), row.signature);
  }
}

struct MessageLineRow {
  const char* name;
  std::string line;
  engine::HostMessage message;
};

TEST(HostMessageLine, ReadsObjectMessageAndPayload) {
  // A payload is text to the parser even when it holds JSON: it is unescaped once and not read
  // further. The trailing \r in the third row counts as white space, so a line that ended in CR LF
  // is still accepted after being split at the LF.
  const MessageLineRow rows[] = {
      {"all members",
       R"({"object":"AndroidHelper","message":"ConnectCallback","payload":"{\"tp\":2}"})",
       {"AndroidHelper", "ConnectCallback", R"({"tp":2})"}},
      {"payload absent is empty",
       R"({"object":"AndroidHelper","message":"AdCompleteCallback"})",
       {"AndroidHelper", "AdCompleteCallback", ""}},
      {"members in any order, extra members skipped, spaces around",
       " { \"payload\" : \"p\" , \"x\" : [1, {}], \"message\" : \"M\", \"object\" : \"O\" }\r",
       {"O", "M", "p"}},
      {"escapes decoded to UTF-8",
       R"({"object":"A","message":"M","payload":"\u00e9\ud83d\ude00\n\"\\"})",
       {"A", "M", "\xC3\xA9\xF0\x9F\x98\x80\n\"\\"}},
      {"raw UTF-8 kept",
       "{\"object\":\"A\",\"message\":\"M\",\"payload\":\"\xE4\xB8\xAD\"}",
       {"A", "M", "\xE4\xB8\xAD"}},
  };
  for (const MessageLineRow& row : rows) {
    SCOPED_TRACE(row.name);
    const engine::Result<engine::HostMessage> read = engine::parse_host_message_line(row.line);
    // Stops at a refused line, because the value is read right below.
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->object, row.message.object);
    EXPECT_EQ(read->message, row.message.message);
    EXPECT_EQ(read->payload, row.message.payload);
  }
}

// Only a part of the error is given, since the full text has a prefix and, for malformed JSON, may
// carry details of the parser.
struct RefusedLineRow {
  const char* name;
  std::string line;
  std::string error_part;
};

TEST(HostMessageLine, RefusesEveryOtherLineWithAReason) {
  // The rows go from the outside in: text that is not one complete JSON value, a top level that is
  // no object, a missing member, a member of the wrong type. A null payload is refused although an
  // absent one is read as empty, so null and absent are not the same here.
  const RefusedLineRow rows[] = {
      {"not JSON", "garbage", "malformed JSON"},
      {"empty", "", "malformed JSON: empty text"},
      {"cut short", R"({"object":"A","message":"M")", "malformed JSON"},
      {"trailing text", R"({"object":"A","message":"M"} x)", "malformed JSON"},
      {"two objects", R"({"object":"A","message":"M"}{"object":"A","message":"M"})", "malformed JSON"},
      {"invalid UTF-8", "{\"object\":\"A\",\"message\":\"\xFF\"}", "malformed JSON: invalid UTF-8"},
      {"array", R"(["AndroidHelper","M"])", "expected an object at the top level, got an array"},
      {"string", R"("AndroidHelper")", "expected an object at the top level, got a string"},
      {"object missing", R"({"message":"M","payload":"p"})", "no \"object\""},
      {"message missing", R"({"object":"A","payload":"p"})", "no \"message\""},
      {"object a number", R"({"object":1,"message":"M"})", "object: expected a string, got 1"},
      {"message null", R"({"object":"A","message":null})", "message: expected a string, got null"},
      {"payload a number", R"({"object":"A","message":"M","payload":5})", "payload: expected a string, got 5"},
      {"payload an object", R"({"object":"A","message":"M","payload":{"tp":1}})",
       "payload: expected a string, got an object"},
      {"payload null", R"({"object":"A","message":"M","payload":null})", "payload: expected a string, got null"},
  };
  for (const RefusedLineRow& row : rows) {
    SCOPED_TRACE(row.name);
    const engine::Result<engine::HostMessage> read = engine::parse_host_message_line(row.line);
    ASSERT_FALSE(read);
    // Every refusal begins alike, whichever check caused it.
    EXPECT_TRUE(read.error().starts_with("host line refused: ")) << read.error();
    EXPECT_NE(read.error().find(row.error_part), std::string::npos) << read.error();
    // The reason has to fit on one line, also when the refused input is malformed.
    EXPECT_EQ(read.error().find('\n'), std::string::npos);
  }
}

TEST(HostLine, ALocaleReportIsTakenAndEveryBadOneRefused) {
  const engine::Result<engine::HostLine> report = engine::parse_host_line(R"({"locale":"de_DE"})");
  ASSERT_TRUE(report) << report.error();
  // Must stop the test when it fails, as std::get on the other alternative would throw.
  ASSERT_TRUE(std::holds_alternative<engine::HostLocale>(*report));
  EXPECT_EQ(std::get<engine::HostLocale>(*report).name, "de_DE");
  const engine::Result<engine::HostLine> message = engine::parse_host_line(R"({"object":"A","message":"M"})");
  ASSERT_TRUE(message) << message.error();
  // The same entry point also takes messages: the members of the object decide which alternative
  // is returned.
  EXPECT_EQ(std::get<engine::HostMessage>(*message).message, "M");

  // An empty name is refused just like one of the wrong type. A line with both a locale and
  // message members is ambiguous, so it is refused instead of one half being ignored.
  const RefusedLineRow rows[] = {
      {"empty locale", R"({"locale":""})", "locale: expected a locale name"},
      {"locale a number", R"({"locale":7})", "locale: expected a string, got 7"},
      {"locale with a message", R"({"locale":"de","object":"A","message":"M"})", "carries no \"object\""},
  };
  for (const RefusedLineRow& row : rows) {
    SCOPED_TRACE(row.name);
    const engine::Result<engine::HostLine> read = engine::parse_host_line(row.line);
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().find(row.error_part), std::string::npos) << read.error();
  }
  // The narrower parser accepts messages only, so the report taken above by parse_host_line is
  // refused here.
  EXPECT_FALSE(engine::parse_host_message_line(R"({"locale":"de_DE"})")) << "a report is no message";
}

}  // namespace
