/*
 * Turns answers and tunnel changes into the messages of the channel, and the bytes that arrive
 * back into them. Both ways go by one table of shapes: `encode` passes a shape and its fields to
 * `with_fields`, while `Reader::next` passes its buffer, the shapes of its direction and a
 * conversion function to `take_next`. The conversion functions index a frame's fields by its
 * shape's name, and for endpoints also check what the fields say.
 */
#include "platform/demo/demo_wire.hpp"

#include <array>
#include <charconv>
#include <span>

#include "platform/process/field_message.hpp"

namespace platform::demo_wire {
namespace {

using field_message::Frame;
using field_message::Shape;
using field_message::with_fields;

// Longer than any loopback URL of the services, far shorter than anything that is not one.
constexpr std::size_t kMaxUrl = 64;
// A shape is a name, a field count and each field's most bytes. The field order here is the one
// `encode` writes and `answer_of` and `tunnel_of` read, so the three change together.
constexpr Shape kEndpoints{"endpoints", 3, {kMaxUrl, kMaxUrl, kMaxTrustAnchor}};
constexpr Shape kFault{"fault", 1, {kMaxFault}};
constexpr Shape kTunnel{"tunnel", 2, {kMaxTunnelField, kMaxTunnelField}};
constexpr Shape kNoTunnel{"no-tunnel", 0, {}};
constexpr Shape kAnswers[] = {kEndpoints, kFault};
constexpr Shape kTunnels[] = {kTunnel, kNoTunnel};

/// Whether `url` is `head` (a scheme and 127.0.0.1), a port from 1 to 65535 and `tail`.
bool loopback_url(std::string_view url, std::string_view head, std::string_view tail) {
  if (!url.starts_with(head) || !url.ends_with(tail) || url.size() < head.size() + tail.size() + 1) {
    return false;
  }
  const std::string_view port = url.substr(head.size(), url.size() - head.size() - tail.size());
  unsigned value = 0;
  const auto [end, fault] = std::from_chars(port.data(), port.data() + port.size(), value);
  // `from_chars` stops at the first non-digit, so "80a" fails on `end`; "080" fails on its leading
  // zero, and 65536 parses but is out of range.
  return fault == std::errc() && end == port.data() + port.size() && port.size() <= 5 && port[0] != '0' && value >= 1 &&
         value <= 65535;
}

bool one_pem_certificate(std::string_view pem) {
  constexpr std::string_view begin = "-----BEGIN CERTIFICATE-----\n";
  constexpr std::string_view end = "-----END CERTIFICATE-----\n";
  // The first dashes after the opening line must be those of the closing line, which refuses a
  // second PEM block in between; the size test refuses an empty body.
  return pem.starts_with(begin) && pem.ends_with(end) && pem.size() > begin.size() + end.size() &&
         pem.find("-----", begin.size()) == pem.size() - end.size();
}

engine::Result<Answer> answer_of(const Frame& frame) {
  if (frame.shape->name == kFault.name) {
    if (frame.fields[0].empty()) {
      return engine::failed(std::string("fault: the line is empty"));
    }
    return Answer(Fault{std::string(frame.fields[0])});
  }
  Endpoints endpoints{std::string(frame.fields[0]), std::string(frame.fields[1]), std::string(frame.fields[2])};
  if (!loopback_url(endpoints.catalogue_url, "https://127.0.0.1:", "/")) {
    return engine::failed(std::string("endpoints: the catalogue's is not https://127.0.0.1:PORT/"));
  }
  if (!loopback_url(endpoints.geolocation_url, "http://127.0.0.1:", "/json/")) {
    return engine::failed(std::string("endpoints: the geolocation's is not http://127.0.0.1:PORT/json/"));
  }
  if (!one_pem_certificate(endpoints.trust_anchor_pem)) {
    return engine::failed(std::string("endpoints: the trust anchor is not one PEM certificate"));
  }
  return Answer(std::move(endpoints));
}

engine::Result<TunnelChange> tunnel_of(const Frame& frame) {
  if (frame.shape->name == kNoTunnel.name) {
    // An empty change is itself a message: `next` returns it inside a filled optional, apart from
    // the empty one that means nothing whole has arrived.
    return TunnelChange();
  }
  return TunnelChange(DemoTunnel{std::string(frame.fields[0]), std::string(frame.fields[1])});
}

// Left undefined, so that a reader of any other message type does not compile.
template <class Message>
struct Direction;
template <>
struct Direction<Answer> {
  static constexpr std::span<const Shape> shapes{kAnswers};
  static engine::Result<Answer> read(const Frame& frame) { return answer_of(frame); }
};
template <>
struct Direction<TunnelChange> {
  static constexpr std::span<const Shape> shapes{kTunnels};
  static engine::Result<TunnelChange> read(const Frame& frame) { return tunnel_of(frame); }
};

}  // namespace

std::string encode(const Answer& answer) {
  if (const Fault* fault = std::get_if<Fault>(&answer)) {
    const std::string_view line = std::string_view(fault->line).substr(0, kMaxFault);
    // `answer_of` refuses an empty line, so one is replaced before it is sent.
    const std::array<std::string_view, 1> fields{line.empty() ? std::string_view("unknown fault") : line};
    return with_fields(kFault, fields);
  }
  const Endpoints& endpoints = std::get<Endpoints>(answer);
  const std::array<std::string_view, 3> fields{endpoints.catalogue_url, endpoints.geolocation_url,
                                               endpoints.trust_anchor_pem};
  return with_fields(kEndpoints, fields);
}

engine::Result<std::string> encode(const TunnelChange& change) {
  if (!change) {
    return with_fields(kNoTunnel, {});
  }
  // Refused, not cut as a fault's line is: 4096 bytes pass, 4097 fail.
  if (change->country.size() > kMaxTunnelField || change->address.size() > kMaxTunnelField) {
    return engine::failed("the tunnel's country or address is longer than " + std::to_string(kMaxTunnelField) +
                          " bytes");
  }
  const std::array<std::string_view, 2> fields{change->country, change->address};
  return with_fields(kTunnel, fields);
}

template <class Message>
engine::Result<std::optional<Message>> Reader<Message>::next() {
  return field_message::take_next<Message>(buffer_, Direction<Message>::shapes, Direction<Message>::read);
}

// `next` is defined in this file alone, so a new message type needs its instantiation here as well
// as its `Direction`.
template class Reader<Answer>;
template class Reader<TunnelChange>;

}  // namespace platform::demo_wire
