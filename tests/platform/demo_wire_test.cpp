// The wire between the program and its demo services' process: answers and tunnel changes arrive whole
// however the stream cuts them, and every cut-short or malformed answer is told apart with its reason.
#include "platform/demo/demo_wire.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

using platform::DemoTunnel;
namespace wire = platform::demo_wire;

// Twenty characters of base64 between the markers pass as a certificate in these tests, so the
// reader's check is on the framing and not on what the body decodes to.
const std::string kPem = "-----BEGIN CERTIFICATE-----\nMIIBfzCCASWgAwIBAgIU\n-----END CERTIFICATE-----\n";
const wire::Endpoints kEndpoints{"https://127.0.0.1:40123/", "http://127.0.0.1:40124/json/", kPem};

// Encoding takes endpoints of any content, so a bad URL or trust anchor reaches the reader in a
// correctly framed message and the refusal comes from the reader's own check of the values.
std::string endpoints_message(const std::string& catalogue, const std::string& geolocation, const std::string& pem) {
  return wire::encode(wire::Answer(wire::Endpoints{catalogue, geolocation, pem}));
}

TEST(DemoWire, AnAnswerFedAByteAtATimeIsWholeOnlyAtItsLastByte) {
  const std::vector<wire::Answer> answers{wire::Answer(kEndpoints),
                                          wire::Answer(wire::Fault{"/x/catalogue.json: cannot be read: No such file"})};
  for (const wire::Answer& sent : answers) {
    const std::string bytes = wire::encode(sent);
    wire::AnswerReader reader;
    // Stops one byte short of the end. The result has two layers: an error means malformed bytes,
    // while a result holding an empty optional means more bytes are needed. A correct prefix must
    // give the second at each step.
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
      reader.feed(bytes.substr(i, 1));
      const auto got = reader.next();
      ASSERT_TRUE(got) << "at byte " << i << ": " << got.error();
      ASSERT_FALSE(*got) << "whole at byte " << i << " of " << bytes.size();
      EXPECT_TRUE(reader.partial());
    }
    // The last byte is the line end. The fields are complete before it, yet the answer may not be
    // handed out until it has come.
    reader.feed(bytes.substr(bytes.size() - 1));
    const auto got = reader.next();
    ASSERT_TRUE(got && *got) << got.error();
    // The first star opens the result, the second the optional inside it, which leaves the
    // variant. An answer of the wrong kind does not pass quietly: std::get in the other branch
    // throws if either side is not a fault.
    if (const auto* endpoints = std::get_if<wire::Endpoints>(&**got)) {
      EXPECT_EQ(endpoints->catalogue_url, kEndpoints.catalogue_url);
      EXPECT_EQ(endpoints->geolocation_url, kEndpoints.geolocation_url);
      EXPECT_EQ(endpoints->trust_anchor_pem, kPem);
    } else {
      EXPECT_EQ(std::get<wire::Fault>(**got).line, std::get<wire::Fault>(sent).line);
    }
    EXPECT_FALSE(reader.partial());
  }
}

TEST(DemoWire, AFaultIsCutToItsBoundAndNeverSentEmpty) {
  wire::AnswerReader reader;
  // Ten bytes over the bound go in and exactly kMaxFault arrive: a fault is shortened, not
  // refused. The empty one must be replaced by the encoder, because the reader refuses a fault
  // with an empty line. Both messages are fed before the first is read, so the reader also has to
  // keep the second for the next call.
  reader.feed(wire::encode(wire::Answer(wire::Fault{std::string(wire::kMaxFault + 10, 'f')})));
  reader.feed(wire::encode(wire::Answer(wire::Fault{""})));
  // The sizes stand in the order the faults were fed. The second is the 13 bytes of the
  // replacement text; its length is compared, not its wording.
  for (const std::size_t size : {wire::kMaxFault, std::string("unknown fault").size()}) {
    const auto got = reader.next();
    ASSERT_TRUE(got && *got) << got.error();
    EXPECT_EQ(std::get<wire::Fault>(**got).line.size(), size);
  }
}

// Each row is fed whole: a cut-short answer waits for more (and is a cut-short answer at the end of the
// stream), a malformed one is refused with a reason that names what is wrong.
TEST(DemoWire, CutShortAndMalformedAnswersAreToldApart) {
  const std::string whole = wire::encode(wire::Answer(kEndpoints));
  struct Row {
    const char* name;
    std::string bytes;
    const char* refused;  ///< part of the reason; nothing for a cut-short answer
  };
  const Row rows[] = {
      {"cut in the name", "endpo", nullptr},
      {"cut in a byte count", "endpoints 2", nullptr},
      {"cut in a field", "endpoints 24:https://127", nullptr},
      {"cut before the line end", whole.substr(0, whole.size() - 1), nullptr},
      {"a name it does not know", "hello 1:x\n", "'hello' is not a message here"},
      {"a tunnel change in place of an answer", "no-tunnel\n", "'no-tunnel' is not a message here"},
      {"a capital letter in the name", "Fault 1:x\n", "holds only the letters a-z"},
      {"binary bytes", std::string("\x16\x03\x01\x00", 4), "holds only the letters a-z"},
      {"a name past its bound", std::string(17, 'a'), "longer than 16 bytes"},
      {"a field too few", "fault\n", "fault: 1 field expected, the line ends after 0"},
      {"two of three fields", "endpoints 1:a 1:b\n", "endpoints: 3 fields expected, the line ends after 2"},
      {"a field too many", "fault 1:x 1:y\n", "fault: the line end expected after 1 field"},
      {"a field longer than its count", "fault 1:xy\n", "fault: the line end expected after 1 field"},
      {"no space before a field", "endpoints 1:a\t1:b", "endpoints: field 2: a space expected before it"},
      {"a count that is not a number", "fault x:y\n", "fault: field 1: the byte count is not a decimal number"},
      {"a count with a leading zero", "fault 01:x\n", "the byte count is not a decimal number"},
      {"an empty count", "fault :x\n", "the byte count is not a decimal number"},
      {"a negative count", "fault -1:x\n", "the byte count is not a decimal number"},
      {"a count over the field's bound", "fault 4097:", "fault: field 1: 4097 bytes, more than its bound of 4096"},
      {"a count of more digits than the bound has", "fault 123456", "fault: field 1: no byte count of at most 4096"},
      {"an empty fault", "fault 0:\n", "fault: the line is empty"},
      {"the catalogue over plain HTTP", endpoints_message("http://127.0.0.1:1/", kEndpoints.geolocation_url, kPem),
       "the catalogue's is not https://127.0.0.1:PORT/"},
      {"the catalogue on another host", endpoints_message("https://10.0.0.1:443/", kEndpoints.geolocation_url, kPem),
       "the catalogue's is not"},
      {"port 0", endpoints_message("https://127.0.0.1:0/", kEndpoints.geolocation_url, kPem), "the catalogue's is not"},
      {"a port past 65535", endpoints_message("https://127.0.0.1:65536/", kEndpoints.geolocation_url, kPem),
       "the catalogue's is not"},
      {"no port", endpoints_message("https://127.0.0.1:/", kEndpoints.geolocation_url, kPem), "the catalogue's is not"},
      {"a path after the catalogue's", endpoints_message("https://127.0.0.1:443/x", kEndpoints.geolocation_url, kPem),
       "the catalogue's is not"},
      {"the geolocation without its path", endpoints_message(kEndpoints.catalogue_url, "http://127.0.0.1:80/", kPem),
       "the geolocation's is not http://127.0.0.1:PORT/json/"},
      {"a URL past its bound",
       endpoints_message("https://127.0.0.1:1/" + std::string(60, 'x'), kEndpoints.geolocation_url, kPem),
       "endpoints: field 1: 80 bytes, more than its bound of 64"},
      {"a trust anchor that is not PEM", endpoints_message(kEndpoints.catalogue_url, kEndpoints.geolocation_url, "MIIB"),
       "the trust anchor is not one PEM certificate"},
      {"two certificates", endpoints_message(kEndpoints.catalogue_url, kEndpoints.geolocation_url, kPem + kPem),
       "the trust anchor is not one PEM certificate"},
      {"an empty certificate",
       endpoints_message(kEndpoints.catalogue_url, kEndpoints.geolocation_url,
                         "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n"),
       "the trust anchor is not one PEM certificate"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new reader for each row, so that bytes left over from one cannot change the outcome of the
    // next.
    wire::AnswerReader reader;
    reader.feed(row.bytes);
    const auto got = reader.next();
    if (row.refused == nullptr) {
      ASSERT_TRUE(got) << got.error();
      EXPECT_FALSE(*got);
      // This is what lets the caller tell a stream that ended inside an answer from one that ended
      // before any byte.
      EXPECT_TRUE(reader.partial());
    } else {
      ASSERT_FALSE(got);
      EXPECT_NE(got.error().find(row.refused), std::string::npos) << got.error();
      // Many rows contain a line end, and the reason must not carry it along, since it is reported
      // as a single line.
      EXPECT_EQ(got.error().find('\n'), std::string::npos) << "one line: " << got.error();
    }
  }
}

TEST(DemoWire, TunnelChangesOfAnyBytesArriveInTheirOrder) {
  // Fields are delimited by their counts, so spaces, colons, line ends and a whole "no-tunnel"
  // line inside one must not end it. The explicit 16 keeps the bytes after the NUL, where the
  // string would otherwise stop. A tunnel with two empty fields is still a tunnel and must not
  // turn into nullopt. The last address is exactly at its bound.
  const std::vector<wire::TunnelChange> changes{
      DemoTunnel{"de", "192.0.2.1"},
      std::nullopt,
      DemoTunnel{"", ""},
      DemoTunnel{"x 1:y\n", std::string("a\0b:c\nno-tunnel\n", 16)},
      DemoTunnel{"il", std::string(wire::kMaxTunnelField, '9')},
  };
  std::string stream;
  for (const wire::TunnelChange& change : changes) {
    const auto bytes = wire::encode(change);
    ASSERT_TRUE(bytes) << bytes.error();
    stream += *bytes;
  }
  wire::TunnelReader reader;
  // All five changes go in at once, and each call of next() must take exactly one message off the
  // front.
  reader.feed(stream);
  for (const wire::TunnelChange& sent : changes) {
    const auto got = reader.next();
    ASSERT_TRUE(got && *got) << got.error();
    // Three layers here: the result, whether a message is whole, and whether that message names a
    // tunnel. Comparing has_value() on the innermost keeps "no tunnel" apart from "no message
    // yet".
    ASSERT_EQ(sent.has_value(), (*got)->has_value());
    if (sent) {
      EXPECT_EQ((**got)->country, sent->country);
      EXPECT_EQ((**got)->address, sent->address);
    }
  }
  // With the stream used up, next() reports neither an error nor a message, and no stray byte
  // remains.
  const auto after = reader.next();
  ASSERT_TRUE(after);
  EXPECT_FALSE(*after);
  EXPECT_FALSE(reader.partial());
}

TEST(DemoWire, ATunnelPastItsBoundIsNotSentAndAnAnswerIsNoTunnelChange) {
  // One byte over the bound. Unlike a fault, a tunnel is not shortened, as a cut address would be
  // a different one; the caller gets an error in place of bytes.
  const auto too_long = wire::encode(wire::TunnelChange(DemoTunnel{"de", std::string(wire::kMaxTunnelField + 1, '1')}));
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error(), "the tunnel's country or address is longer than 4096 bytes");

  wire::TunnelReader reader;
  // The message is well formed, so its name alone is the reason for refusal: each direction has
  // its own set of names.
  reader.feed(wire::encode(wire::Answer(kEndpoints)));
  const auto got = reader.next();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "'endpoints' is not a message here");
}

}  // namespace
