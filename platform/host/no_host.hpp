// The channel of the desktop build without a host (`--host none`): the bridge makes no host calls on that
// platform, so a call that arrives anyway is a fault of the caller and is only logged.
#pragma once

#include "engine/host/host_channel.hpp"

namespace platform {

class NoHost final : public engine::HostChannel {
 public:
  /// Writes one log line naming the call and does nothing else.
  void call(std::string_view method, std::span<const engine::HostArg> args) override;
  /// Never has messages.
  void poll(double now, std::vector<engine::HostMessage>& out) override;
};

}  // namespace platform
