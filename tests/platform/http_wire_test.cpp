// The wire between the program and its HTTP worker: every message arrives whole, byte for byte, however
// the stream cuts it; over-long fields are refused before they are sent; malformed bytes are told apart
// with their reason.
#include "platform/http/http_wire.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

namespace wire = platform::http_wire;
using engine::HttpRequest;
using namespace std::chrono_literals;

// The values sit where a conversion would show: 1234 ms would lose its fraction in whole seconds,
// 7 s has to survive a change of unit, zero must stay zero, and the largest 64-bit number needs
// all 20 digits. system_ca_file is left unset so that an empty field between filled ones is
// covered too.
wire::Settings sample_settings() {
  wire::Settings settings;
  settings.curl.ca_file = "/etc/anchors.pem";
  settings.curl.ca_pem = "-----BEGIN CERTIFICATE-----\nAB\n-----END CERTIFICATE-----\n";
  settings.curl.system_ca_dir = "/etc/ssl/certs";
  settings.curl.connect_timeout = 1234ms;
  settings.curl.stall_timeout = 7s;
  settings.curl.total_timeout = 0ms;
  settings.curl.max_answer_bytes = 18446744073709551615u;
  settings.linger = 250ms;
  return settings;
}

// Body and headers hold text that looks like the wire's own framing, such as "5:xx" and "3:abc",
// besides a NUL and line ends. A reader that searched for separators in place of counting bytes
// would break on them. The length of 10 is given because the literal would otherwise end at its
// NUL.
wire::Request sample_request() {
  wire::Request request;
  request.id = 42;
  request.request.method = HttpRequest::Method::post;
  request.request.url = "https://127.0.0.1:4443/x?a=1 2";
  request.request.body = std::string("a\0b\n5:xx \n", 10);
  request.request.headers = {{"X-Token", "t:1 2"}, {"Empty", ""}, {"", "3:abc"}};
  return request;
}

/// Feeds `bytes` one byte at a time: nothing is whole before the last byte, and one message is then.
template <class Message>
Message fed_bytewise(const std::string& bytes, std::size_t max_text = wire::kMaxFault) {
  // max_text is the reader's bound for the text of an answer. A test that expects a longer one has
  // to raise it, or the reader refuses the field at its count.
  wire::Reader<Message> reader(max_text);
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    reader.feed(bytes.substr(i, 1));
    // These are EXPECT and not ASSERT because a fatal assertion can return only from a void
    // function, and this one returns the message.
    const auto got = reader.next();
    EXPECT_TRUE(got) << "at byte " << i << ": " << got.error();
    EXPECT_TRUE(got && !*got) << "whole at byte " << i << " of " << bytes.size();
  }
  reader.feed(bytes.substr(bytes.size() - 1));
  auto got = reader.next();
  EXPECT_TRUE(got && *got) << got.error();
  EXPECT_FALSE(reader.partial());
  // After a failure a default message is returned so that the test can go on; std::get in the
  // caller then throws if that is not the alternative it wants.
  return got && *got ? std::move(**got) : Message();
}

TEST(HttpWire, EveryMessageToTheWorkerArrivesAsItWasSent) {
  // Encoding towards the worker can fail on an over-long field, hence value(), which throws on an
  // error. Messages from the worker are encoded without such a result.
  const auto settings = std::get<wire::Settings>(
      fed_bytewise<wire::ToWorker>(wire::encode(wire::ToWorker(sample_settings())).value()));
  const wire::Settings sent = sample_settings();
  EXPECT_EQ(settings.curl.ca_file, sent.curl.ca_file);
  EXPECT_EQ(settings.curl.ca_pem, sent.curl.ca_pem);
  EXPECT_EQ(settings.curl.system_ca_file, "");
  EXPECT_EQ(settings.curl.system_ca_dir, sent.curl.system_ca_dir);
  EXPECT_EQ(settings.curl.connect_timeout, sent.curl.connect_timeout);
  EXPECT_EQ(settings.curl.stall_timeout, sent.curl.stall_timeout);
  EXPECT_EQ(settings.curl.total_timeout, sent.curl.total_timeout);
  EXPECT_EQ(settings.curl.max_answer_bytes, sent.curl.max_answer_bytes);
  EXPECT_EQ(settings.linger, sent.linger);

  const auto request =
      std::get<wire::Request>(fed_bytewise<wire::ToWorker>(wire::encode(wire::ToWorker(sample_request())).value()));
  EXPECT_EQ(request.id, 42u);
  EXPECT_EQ(request.request.method, HttpRequest::Method::post);
  EXPECT_EQ(request.request.url, sample_request().request.url);
  EXPECT_EQ(request.request.body, sample_request().request.body);
  EXPECT_EQ(request.request.headers, sample_request().request.headers);

  // Method and headers are left at their defaults, and the id is the largest a 64-bit number can
  // be: its 20 digits just fit the field's bound of 20 bytes.
  wire::Request plain;
  plain.id = 18446744073709551615u;
  plain.request.url = "http://h/";
  const auto got = std::get<wire::Request>(fed_bytewise<wire::ToWorker>(wire::encode(wire::ToWorker(plain)).value()));
  EXPECT_EQ(got.id, plain.id);
  EXPECT_EQ(got.request.method, HttpRequest::Method::get);
  EXPECT_TRUE(got.request.headers.empty());

  EXPECT_EQ(std::get<wire::Cancel>(fed_bytewise<wire::ToWorker>(wire::encode(wire::ToWorker(wire::Cancel{7})).value())).id,
            7u);
}

TEST(HttpWire, EveryMessageFromTheWorkerArrivesAsItWasSent) {
  // Far above the default text bound of 4096, so this passes only because the reader is given the
  // answer's own size as its bound, which also shows that a text exactly at the bound is accepted.
  const std::string answer(70'000, 'a');
  const auto done = std::get<wire::Done>(
      fed_bytewise<wire::FromWorker>(wire::encode(wire::FromWorker(wire::Done{9, {false, answer}})), answer.size()));
  EXPECT_EQ(done.id, 9u);
  EXPECT_FALSE(done.result.failed);
  EXPECT_EQ(done.result.text, answer);
  // Failure travels as a flag of its own, so a failed request with no text still differs from an
  // empty answer.
  const auto failed =
      std::get<wire::Done>(fed_bytewise<wire::FromWorker>(wire::encode(wire::FromWorker(wire::Done{3, {true, ""}}))));
  EXPECT_TRUE(failed.result.failed);
  EXPECT_EQ(failed.result.text, "");
  EXPECT_TRUE(std::holds_alternative<wire::Idle>(fed_bytewise<wire::FromWorker>(wire::encode(wire::FromWorker(wire::Idle{})))));
  const auto fault = std::get<wire::Fault>(
      fed_bytewise<wire::FromWorker>(wire::encode(wire::FromWorker(wire::Fault{std::string(wire::kMaxFault + 5, 'f')}))));
  EXPECT_EQ(fault.line.size(), wire::kMaxFault) << "cut to its bound";
}

TEST(HttpWire, AFieldOverItsBoundIsRefusedBeforeItIsSent) {
  // Each message is the valid sample with one field a single byte too long, so the error can come
  // from that field alone.
  wire::Request long_url = sample_request();
  long_url.request.url = std::string(wire::kMaxUrl + 1, 'u');
  wire::Request long_body = sample_request();
  long_body.request.body = std::string(wire::kMaxBody + 1, 'b');
  wire::Settings long_trust = sample_settings();
  long_trust.curl.ca_pem = std::string(wire::kMaxTrust + 1, 'p');
  struct Row {
    wire::ToWorker message;
    const char* error;
  };
  // Fields are counted from 1 in wire order: a request has id, method, URL, body and headers,
  // which makes the URL field 3 and the body field 4.
  const Row rows[] = {
      {wire::ToWorker(long_url), "request: field 3 is longer than 65536 bytes"},
      {wire::ToWorker(long_body), "request: field 4 is longer than 16777216 bytes"},
      {wire::ToWorker(long_trust), "settings: field 2 is longer than 4194304 bytes"},
  };
  for (const Row& row : rows) {
    const engine::Result<std::string> encoded = wire::encode(row.message);
    ASSERT_FALSE(encoded);
    EXPECT_EQ(encoded.error(), row.error);
  }
  // The bound itself is still allowed; together with the row one byte above, this pins the
  // comparison down.
  wire::Request at_bound = sample_request();
  at_bound.request.url = std::string(wire::kMaxUrl, 'u');
  EXPECT_TRUE(wire::encode(wire::ToWorker(at_bound)));
}

TEST(HttpWire, MalformedBytesAreRefusedWithTheirReason) {
  struct Row {
    std::string bytes;
    std::string error;
  };
  // An id of 21 digits fails on the field's bound before it is read as a number; 20 nines fit the
  // bound but exceed 18446744073709551615. The headers field holds counted strings of its own:
  // "1:a" is a name with no value, "5:ab" claims five bytes where two remain, and "ab" has no
  // count. The linger time of 10000000000000000000 fits an unsigned 64-bit number but not a signed
  // one.
  const Row to_worker[] = {
      {"request 1:7 4:head 1:u 0: 0:\n", "request: the method is neither get nor post"},
      {"request 2:07 3:get 1:u 0: 0:\n", "request: the id is not a decimal number"},
      {"request 1:x 3:get 1:u 0: 0:\n", "request: the id is not a decimal number"},
      {"request 21:184467440737095516150 3:get 1:u 0: 0:\n", "request: field 1: 21 bytes, more than its bound of 20"},
      {"request 20:99999999999999999999 3:get 1:u 0: 0:\n", "request: the id is not a decimal number"},
      {"request 1:7 3:get 1:u 0: 3:1:a\n", "request: headers: a name without its value"},
      {"request 1:7 3:get 1:u 0: 4:5:ab\n", "request: headers: a name or value runs past the field"},
      {"request 1:7 3:get 1:u 0: 2:ab\n", "request: headers: a byte count and a colon expected"},
      {"cancel 0:\n", "cancel: the id is not a decimal number"},
      {"settings 0: 0: 0: 0: 1:1 1:1 1:1 1:1 20:10000000000000000000\n", "settings: the linger time is out of range"},
      {"done 1:1 1:0 0:\n", "'done' is not a message here"},
  };
  // The done row with 4097 ends at the colon: the count alone is enough for the refusal, at the
  // bound a reader has when none is given.
  const Row from_worker[] = {
      {"done 1:1 1:2 0:\n", "done: failed is neither 0 nor 1"},
      {"fault 0:\n", "fault: the line is empty"},
      {"done 1:1 1:0 4097:", "done: field 3: 4097 bytes, more than its bound of 4096"},
      {"request 1:7 3:get 1:u 0: 0:\n", "'request' is not a message here"},
  };
  // Generic because the two directions have readers of different types; each call gets a fresh
  // one. A failed ASSERT leaves only the lambda, so the remaining rows still run.
  const auto refuses = [](auto reader, const Row& row) {
    SCOPED_TRACE(row.bytes);
    reader.feed(row.bytes);
    const auto got = reader.next();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), row.error);
  };
  for (const Row& row : to_worker) {
    refuses(wire::WorkerReader(), row);
  }
  for (const Row& row : from_worker) {
    refuses(wire::ProgramReader(), row);
  }
}

}  // namespace
