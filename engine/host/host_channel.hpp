// The one way the app reaches the native host: named host calls with typed arguments, and host messages
// (object, message, payload) that the engine delivers between frames on the main thread.
#pragma once

#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/host/host_protocol.hpp"

namespace engine {

/// Thrown by `HostChannel::call` when the call cannot be delivered; it ends the operation that made it.
class HostCallError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The kind of HostCallError where no host is there to take any call (none was set, or it has gone); the
/// app tells the user so.
class HostUnreachableError : public HostCallError {
 public:
  using HostCallError::HostCallError;
};

class HostChannel {
 public:
  virtual ~HostChannel() = default;
  /// Makes the named call on the host. Throws `HostCallError` when the host cannot take it, and
  /// `HostUnreachableError` when there is no longer a host to take it.
  virtual void call(std::string_view method, std::span<const HostArg> args) = 0;
  /// Appends the messages that arrived since the last poll, in arrival order; main thread, once a frame.
  /// `now` is the frame time of the program's clock.
  virtual void poll(double now, std::vector<HostMessage>& out) = 0;
  /// Clock time at which `poll` will next produce a message by itself (a simulated host), or infinity.
  virtual double next_due() const { return std::numeric_limits<double>::infinity(); }
  /// The host's locale name ("de_DE") when it has one to give, asked afresh at every call; nothing when the
  /// host reports none, which leaves the language to the machine the program runs on.
  virtual std::optional<std::string> locale() const { return std::nullopt; }
  /// A descriptor that becomes readable when messages may be waiting (a pipe, an eventfd), or -1.
  virtual int wait_fd() const { return -1; }
};

}  // namespace engine
