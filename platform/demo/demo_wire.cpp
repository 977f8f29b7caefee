#include "platform/demo/demo_wire.hpp"

#include <array>
#include <charconv>
#include <span>

namespace platform::demo_wire {
namespace {

/// A message's name, its field count and each field's bound in bytes.
struct Shape {
  std::string_view name;
  std::size_t fields;
  std::array<std::size_t, 3> bounds;
};

// Longer than any loopback URL of the services, far shorter than anything that is not one.
constexpr std::size_t kMaxUrl = 64;
constexpr std::size_t kMaxName = 16;

constexpr Shape kEndpoints{"endpoints", 3, {kMaxUrl, kMaxUrl, kMaxTrustAnchor}};
constexpr Shape kFault{"fault", 1, {kMaxFault}};
constexpr Shape kTunnel{"tunnel", 2, {kMaxTunnelField, kMaxTunnelField}};
constexpr Shape kNoTunnel{"no-tunnel", 0, {}};
constexpr Shape kAnswers[] = {kEndpoints, kFault};
constexpr Shape kTunnels[] = {kTunnel, kNoTunnel};

/// One whole message: its shape, its fields (views into the bytes read) and its size in bytes.
struct Frame {
  const Shape* shape = nullptr;
  std::array<std::string_view, 3> fields;
  std::size_t size = 0;
};

using Split = engine::Result<std::optional<Frame>>;

Split need_more() { return std::optional<Frame>{}; }

std::string fields_text(std::size_t count) { return std::to_string(count) + (count == 1 ? " field" : " fields"); }

std::string with_fields(const Shape& shape, std::span<const std::string_view> fields) {
  std::string out(shape.name);
  for (const std::string_view field : fields) {
    out += ' ';
    out += std::to_string(field.size());
    out += ':';
    out += field;
  }
  out += '\n';
  return out;
}

/// The first message in `bytes` when it is whole, nothing when it is not whole yet.
Split split(std::string_view bytes, std::span<const Shape> shapes) {
  std::size_t at = 0;
  while (at < bytes.size() && bytes[at] != ' ' && bytes[at] != '\n') {
    const char c = bytes[at];
    if (!((c >= 'a' && c <= 'z') || c == '-')) {
      return engine::failed(std::string("a message name holds only the letters a-z and '-'"));
    }
    if (++at > kMaxName) {
      return engine::failed(std::string("a message name is longer than ") + std::to_string(kMaxName) + " bytes");
    }
  }
  if (at == bytes.size()) {
    return need_more();
  }
  const std::string_view name = bytes.substr(0, at);
  const Shape* shape = nullptr;
  for (const Shape& candidate : shapes) {
    if (candidate.name == name) {
      shape = &candidate;
    }
  }
  if (shape == nullptr) {
    return engine::failed("'" + std::string(name) + "' is not a message here");
  }
  Frame frame;
  frame.shape = shape;
  for (std::size_t field = 0; field < shape->fields; ++field) {
    const std::string what = std::string(name) + ": field " + std::to_string(field + 1);
    if (bytes[at] == '\n') {
      return engine::failed(std::string(name) + ": " + fields_text(shape->fields) + " expected, the line ends after " +
                            std::to_string(field));
    }
    if (bytes[at] != ' ') {
      return engine::failed(what + ": a space expected before it");
    }
    ++at;
    const std::size_t colon = bytes.find(':', at);
    const std::size_t digits = (colon == std::string_view::npos ? bytes.size() : colon) - at;
    const std::string bound = std::to_string(shape->bounds[field]);
    if (digits > bound.size()) {
      return engine::failed(what + ": no byte count of at most " + bound);
    }
    if (colon == std::string_view::npos) {
      for (std::size_t i = at; i < bytes.size(); ++i) {
        if (bytes[i] < '0' || bytes[i] > '9') {
          return engine::failed(what + ": the byte count is not a decimal number");
        }
      }
      return need_more();
    }
    std::size_t count = 0;
    const char* first = bytes.data() + at;
    const auto [end, fault] = std::from_chars(first, first + digits, count);
    if (digits == 0 || fault != std::errc() || end != first + digits || (digits > 1 && *first == '0')) {
      return engine::failed(what + ": the byte count is not a decimal number");
    }
    if (count > shape->bounds[field]) {
      return engine::failed(what + ": " + std::to_string(count) + " bytes, more than its bound of " + bound);
    }
    at = colon + 1;
    if (bytes.size() - at < count) {
      return need_more();
    }
    frame.fields[field] = bytes.substr(at, count);
    at += count;
    if (at == bytes.size()) {
      return need_more();
    }
  }
  if (bytes[at] != '\n') {
    return engine::failed(std::string(name) + ": the line end expected after " + fields_text(shape->fields));
  }
  frame.size = at + 1;
  return std::optional<Frame>(frame);
}

/// Whether `url` is `head` (a scheme and 127.0.0.1), a port from 1 to 65535 and `tail`.
bool loopback_url(std::string_view url, std::string_view head, std::string_view tail) {
  if (!url.starts_with(head) || !url.ends_with(tail) || url.size() < head.size() + tail.size() + 1) {
    return false;
  }
  const std::string_view port = url.substr(head.size(), url.size() - head.size() - tail.size());
  unsigned value = 0;
  const auto [end, fault] = std::from_chars(port.data(), port.data() + port.size(), value);
  return fault == std::errc() && end == port.data() + port.size() && port.size() <= 5 && port[0] != '0' && value >= 1 &&
         value <= 65535;
}

bool one_pem_certificate(std::string_view pem) {
  constexpr std::string_view begin = "-----BEGIN CERTIFICATE-----\n";
  constexpr std::string_view end = "-----END CERTIFICATE-----\n";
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
    return TunnelChange();
  }
  return TunnelChange(DemoTunnel{std::string(frame.fields[0]), std::string(frame.fields[1])});
}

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
  if (change->country.size() > kMaxTunnelField || change->address.size() > kMaxTunnelField) {
    return engine::failed("the tunnel's country or address is longer than " + std::to_string(kMaxTunnelField) +
                          " bytes");
  }
  const std::array<std::string_view, 2> fields{change->country, change->address};
  return with_fields(kTunnel, fields);
}

template <class Message>
engine::Result<std::optional<Message>> Reader<Message>::next() {
  const Split frame = split(buffer_, Direction<Message>::shapes);
  if (!frame) {
    return engine::failed(frame.error());
  }
  if (!*frame) {
    return std::optional<Message>();
  }
  engine::Result<Message> message = Direction<Message>::read(**frame);
  buffer_.erase(0, (*frame)->size);
  if (!message) {
    return engine::failed(message.error());
  }
  return std::optional<Message>(std::move(*message));
}

template class Reader<Answer>;
template class Reader<TunnelChange>;

}  // namespace platform::demo_wire
