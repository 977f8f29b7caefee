// The messages between the program and the process that runs its demo services (demo_process.hpp), one
// stream each way. A message is its name, each of its fields as a decimal byte count, a colon and that many
// bytes (any bytes), and a line end:
//   endpoints 24:https://127.0.0.1:40123/ 29:http://127.0.0.1:40124/json/ 741:-----BEGIN CERTIFICATE-----...
//   fault 59:/usr/share/vpnui/demo/catalogue.json: cannot be read: ...
//   tunnel 2:de 8:192.0.2.1
//   no-tunnel
// The services' process sends one answer (endpoints, or the one-line fault that kept the services from
// starting); the program then sends each change of the tunnel, and the services' process answers each it
// follows with the one byte "k", outside these messages. A reader takes the bytes as they arrive and
// refuses, with one line, a name it does not know, a wrong number of fields, a count that is not plain
// decimal or is over the field's bound, a missing separator or line end, and endpoints that are not
// loopback URLs of their service or a trust anchor that is not one PEM certificate.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/core/result.hpp"
#include "platform/demo/demo_places.hpp"

namespace platform::demo_wire {

/// The running services: "https://127.0.0.1:PORT/", "http://127.0.0.1:PORT/json/" and the catalogue
/// service's certificate.
struct Endpoints {
  std::string catalogue_url;
  std::string geolocation_url;
  std::string trust_anchor_pem;
};

/// Why the services did not start: one line, as the program shows it after "demo services: ".
struct Fault {
  std::string line;
};

using Answer = std::variant<Endpoints, Fault>;
/// A tunnel opened, or none (closed).
using TunnelChange = std::optional<DemoTunnel>;

/// The most bytes a fault's line, a tunnel's country or address, and a trust anchor may hold.
inline constexpr std::size_t kMaxFault = 4096;
inline constexpr std::size_t kMaxTunnelField = 4096;
inline constexpr std::size_t kMaxTrustAnchor = 16384;

/// The message for `answer`; a fault's line is cut to kMaxFault bytes.
std::string encode(const Answer& answer);
/// The message for `change`; fails with one line when its country or address is over kMaxTunnelField.
engine::Result<std::string> encode(const TunnelChange& change);

/// The messages of one direction (Answer or TunnelChange) from a stream's bytes.
template <class Message>
class Reader {
 public:
  /// Adds the bytes that arrived.
  void feed(std::string_view bytes) { buffer_.append(bytes); }
  /// The next whole message, taken from the bytes held; nothing while it has not all arrived; or why the
  /// bytes are not such a message (the stream is then out of step, and of no more use).
  engine::Result<std::optional<Message>> next();
  /// Whether bytes of a message not yet whole are held: at the end of the stream, a message cut short.
  bool partial() const { return !buffer_.empty(); }

 private:
  std::string buffer_;
};

using AnswerReader = Reader<Answer>;
using TunnelReader = Reader<TunnelChange>;

}  // namespace platform::demo_wire
