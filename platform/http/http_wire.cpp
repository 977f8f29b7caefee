/*
 * Turns the messages between program and worker into framed text fields and back. On the way out,
 * encode renders numbers as decimal, checks the fields that can outgrow their bounds and lets
 * with_fields frame them. On the way in, Reader::next hands its buffer to take_next with the
 * shapes its direction accepts and a function that converts a frame into a typed message. Both
 * ways use the same shapes, and the field order in encode must match the indices the converters
 * read. Bad input comes back as a failed Result with a one-line reason.
 */
#include "platform/http/http_wire.hpp"

#include <array>
#include <charconv>
#include <limits>
#include <span>
#include <system_error>

#include "platform/process/field_message.hpp"

namespace platform::http_wire {
namespace {

using field_message::Frame;
using field_message::Shape;
using field_message::with_fields;

// The largest 64-bit value, 18446744073709551615, has 20 digits.
constexpr std::size_t kMaxNumber = 20;
constexpr std::size_t kMaxPath = 4096;

// The five numbers are, in order, the connect, stall and total time-outs, the answer bound and the
// linger time. A change of order has to be made here, in encode and in settings_of together.
constexpr Shape kSettings{"settings", 9, {kMaxPath, kMaxTrust, kMaxPath, kMaxPath, kMaxNumber, kMaxNumber, kMaxNumber,
                                          kMaxNumber, kMaxNumber}};
// The bound of 4 on the second field is the length of "post", the longer of the two methods.
constexpr Shape kRequest{"request", 5, {kMaxNumber, 4, kMaxUrl, kMaxBody, kMaxHeaders}};
constexpr Shape kCancel{"cancel", 1, {kMaxNumber}};
constexpr Shape kIdle{"idle", 0, {}};
constexpr Shape kFault{"fault", 1, {kMaxFault}};
constexpr std::array kToWorker{kSettings, kRequest, kCancel};

// The text bound is a parameter because the two ends need different ones: encode passes the text's
// own size, the reader the limit it was constructed with.
Shape done_shape(std::size_t max_text) { return Shape{"done", 3, {kMaxNumber, 1, max_text}}; }

std::string number(std::uint64_t value) { return std::to_string(value); }

// Accepts one spelling per value, so "0" and "10" pass while "", "007", "+7", "7 " and a value
// past 64 bits are refused. The end check matters because from_chars stops without an error at the
// first character that is not a digit. The caller's `what` opens the error text.
engine::Result<std::uint64_t> number_of(std::string_view text, std::string_view what) {
  std::uint64_t value = 0;
  const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || fault != std::errc() || end != text.data() + text.size() || (text.size() > 1 && text[0] == '0')) {
    return engine::failed(std::string(what) + " is not a decimal number");
  }
  return value;
}

template <class Duration>
engine::Result<Duration> duration_of(std::string_view text, std::string_view what) {
  const engine::Result<std::uint64_t> value = number_of(text, what);
  if (!value) {
    return engine::failed(value.error());
  }
  // The duration's count is signed, so a larger unsigned value would turn negative in the cast
  // below.
  if (*value > static_cast<std::uint64_t>(std::numeric_limits<typename Duration::rep>::max())) {
    return engine::failed(std::string(what) + " is out of range");
  }
  return Duration(static_cast<typename Duration::rep>(*value));
}

// Puts all headers into one field, keeping their order and duplicates. The pair Accept and a/b
// becomes "6:Accept3:a/b". Since lengths are given, names and values may themselves hold colons or
// line breaks without confusing the reader.
std::string headers_field(const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string out;
  for (const auto& [name, value] : headers) {
    for (const std::string* part : {&name, &value}) {
      out += std::to_string(part->size());
      out += ':';
      out += *part;
    }
  }
  return out;
}

// Undoes headers_field by cutting counted pieces off the front and filling name and value in turn.
// From "6:Accept3:a/b" it takes 6 bytes as the name, then 3 as the value, and stores the pair. An
// empty field gives no headers.
engine::Result<std::vector<std::pair<std::string, std::string>>> headers_of(std::string_view field) {
  std::vector<std::pair<std::string, std::string>> headers;
  std::array<std::string, 2> pair;
  std::size_t part = 0;
  while (!field.empty()) {
    const std::size_t colon = field.find(':');
    if (colon == std::string_view::npos) {
      return engine::failed(std::string("request: headers: a byte count and a colon expected"));
    }
    const engine::Result<std::uint64_t> count = number_of(field.substr(0, colon), "request: headers: a byte count");
    if (!count) {
      return engine::failed(count.error());
    }
    field.remove_prefix(colon + 1);
    // Must come before the cut: substr would quietly shorten the piece, and remove_prefix past the
    // end is undefined.
    if (*count > field.size()) {
      return engine::failed(std::string("request: headers: a name or value runs past the field"));
    }
    pair[part] = std::string(field.substr(0, *count));
    field.remove_prefix(*count);
    if (++part == 2) {
      headers.emplace_back(std::move(pair[0]), std::move(pair[1]));
      part = 0;
    }
  }
  // An odd number of pieces leaves a name waiting in pair[0].
  if (part != 0) {
    return engine::failed(std::string("request: headers: a name without its value"));
  }
  return headers;
}

engine::Result<ToWorker> settings_of(const Frame& frame) {
  Settings settings;
  settings.curl.ca_file = std::string(frame.fields[0]);
  settings.curl.ca_pem = std::string(frame.fields[1]);
  settings.curl.system_ca_file = std::string(frame.fields[2]);
  settings.curl.system_ca_dir = std::string(frame.fields[3]);
  const auto connect = duration_of<std::chrono::milliseconds>(frame.fields[4], "settings: the connect time-out");
  const auto stall = duration_of<std::chrono::seconds>(frame.fields[5], "settings: the stall time-out");
  const auto total = duration_of<std::chrono::milliseconds>(frame.fields[6], "settings: the total time-out");
  const auto answer = number_of(frame.fields[7], "settings: the answer bound");
  const auto linger = duration_of<std::chrono::milliseconds>(frame.fields[8], "settings: the linger time");
  // A result that succeeded has an empty error, so the first text found belongs to the first bad
  // number in field order. The values may be dereferenced only after this loop.
  for (const std::string* error : {&connect.error(), &stall.error(), &total.error(), &answer.error(), &linger.error()}) {
    if (!error->empty()) {
      return engine::failed(*error);
    }
  }
  settings.curl.connect_timeout = *connect;
  settings.curl.stall_timeout = *stall;
  settings.curl.total_timeout = *total;
  settings.curl.max_answer_bytes = static_cast<std::size_t>(*answer);
  settings.linger = *linger;
  return ToWorker(std::move(settings));
}

engine::Result<ToWorker> request_of(const Frame& frame) {
  const engine::Result<std::uint64_t> id = number_of(frame.fields[0], "request: the id");
  if (!id) {
    return engine::failed(id.error());
  }
  Request request{*id, {}};
  if (frame.fields[1] == "get") {
    request.request.method = engine::HttpRequest::Method::get;
  } else if (frame.fields[1] == "post") {
    request.request.method = engine::HttpRequest::Method::post;
  } else {
    return engine::failed(std::string("request: the method is neither get nor post"));
  }
  request.request.url = std::string(frame.fields[2]);
  request.request.body = std::string(frame.fields[3]);
  auto headers = headers_of(frame.fields[4]);
  if (!headers) {
    return engine::failed(headers.error());
  }
  request.request.headers = std::move(*headers);
  return ToWorker(std::move(request));
}

// Only the shapes in kToWorker are offered to the reader, so a frame that is neither settings nor
// request is a cancel.
engine::Result<ToWorker> to_worker_of(const Frame& frame) {
  if (frame.shape->name == kSettings.name) {
    return settings_of(frame);
  }
  if (frame.shape->name == kRequest.name) {
    return request_of(frame);
  }
  const engine::Result<std::uint64_t> id = number_of(frame.fields[0], "cancel: the id");
  if (!id) {
    return engine::failed(id.error());
  }
  return ToWorker(Cancel{*id});
}

engine::Result<FromWorker> from_worker_of(const Frame& frame) {
  if (frame.shape->name == kIdle.name) {
    return FromWorker(Idle{});
  }
  if (frame.shape->name == kFault.name) {
    // encode never sends an empty fault line, as it puts a stock text in its place.
    if (frame.fields[0].empty()) {
      return engine::failed(std::string("fault: the line is empty"));
    }
    return FromWorker(Fault{std::string(frame.fields[0])});
  }
  const engine::Result<std::uint64_t> id = number_of(frame.fields[0], "done: the id");
  if (!id) {
    return engine::failed(id.error());
  }
  if (frame.fields[1] != "0" && frame.fields[1] != "1") {
    return engine::failed(std::string("done: failed is neither 0 nor 1"));
  }
  return FromWorker(Done{*id, {frame.fields[1] == "1", std::string(frame.fields[2])}});
}

// Checks sizes before framing, so the sender learns of an oversized field. A URL of 65537 bytes
// gives "request: field 3 is longer than 65536 bytes". The caller must pass no more fields than
// the shape has bounds.
engine::Result<std::string> bounded(const Shape& shape, std::span<const std::string_view> fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].size() > shape.bounds[i]) {
      return engine::failed(std::string(shape.name) + ": field " + std::to_string(i + 1) + " is longer than " +
                            std::to_string(shape.bounds[i]) + " bytes");
    }
  }
  return with_fields(shape, fields);
}

// Picks the shapes and the converter for a reader at compile time. The general template has no
// body, so a Reader::next for another message type does not compile.
template <class Message>
struct Direction;
template <>
struct Direction<ToWorker> {
  // The text bound is ignored here, since no message to the worker carries a done's text.
  static std::array<Shape, 3> shapes(std::size_t) { return kToWorker; }
  static engine::Result<ToWorker> read(const Frame& frame) { return to_worker_of(frame); }
};
template <>
struct Direction<FromWorker> {
  static std::array<Shape, 3> shapes(std::size_t max_text) { return {done_shape(max_text), kIdle, kFault}; }
  static engine::Result<FromWorker> read(const Frame& frame) { return from_worker_of(frame); }
};

}  // namespace

engine::Result<std::string> encode(const ToWorker& message) {
  if (const Settings* settings = std::get_if<Settings>(&message)) {
    const CurlHttpSettings& curl = settings->curl;
    // The fields below are views, so these strings need names that live until the message is
    // built.
    const std::string numbers[] = {number(static_cast<std::uint64_t>(curl.connect_timeout.count())),
                                   number(static_cast<std::uint64_t>(curl.stall_timeout.count())),
                                   number(static_cast<std::uint64_t>(curl.total_timeout.count())),
                                   number(curl.max_answer_bytes),
                                   number(static_cast<std::uint64_t>(settings->linger.count()))};
    const std::array<std::string_view, 9> fields{curl.ca_file, curl.ca_pem, curl.system_ca_file, curl.system_ca_dir,
                                                 numbers[0],   numbers[1],  numbers[2],          numbers[3],
                                                 numbers[4]};
    return bounded(kSettings, fields);
  }
  if (const Request* request = std::get_if<Request>(&message)) {
    const std::string id = number(request->id);
    const std::string headers = headers_field(request->request.headers);
    const std::array<std::string_view, 5> fields{
        id, request->request.method == engine::HttpRequest::Method::post ? "post" : "get", request->request.url,
        request->request.body, headers};
    return bounded(kRequest, fields);
  }
  const std::string id = number(std::get<Cancel>(message).id);
  const std::array<std::string_view, 1> fields{id};
  // An id has at most 20 digits and always fits, so no bound check is needed.
  return with_fields(kCancel, fields);
}

std::string encode(const FromWorker& message) {
  if (const Done* done = std::get_if<Done>(&message)) {
    const std::string id = number(done->id);
    const std::array<std::string_view, 3> fields{id, done->result.failed ? "1" : "0", done->result.text};
    return with_fields(done_shape(done->result.text.size()), fields);
  }
  if (const Fault* fault = std::get_if<Fault>(&message)) {
    // substr clamps the length, so a shorter line passes whole.
    const std::string_view line = std::string_view(fault->line).substr(0, kMaxFault);
    const std::array<std::string_view, 1> fields{line.empty() ? std::string_view("unknown fault") : line};
    return with_fields(kFault, fields);
  }
  return with_fields(kIdle, {});
}

template <class Message>
engine::Result<std::optional<Message>> Reader<Message>::next() {
  const auto shapes = Direction<Message>::shapes(max_text_);
  return field_message::take_next<Message>(buffer_, shapes, Direction<Message>::read);
}

// next is defined in this source file, so the two instantiations are what other sources link
// against.
template class Reader<ToWorker>;
template class Reader<FromWorker>;

}  // namespace platform::http_wire
