// The host for tests and automation (`--host record`): keeps every host call with the clock time it was made
// at, answers nothing by itself, and hands back the messages injected into it. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "engine/core/clock.hpp"
#include "engine/host/host_channel.hpp"

namespace platform {

/// One host call as it was made.
struct RecordedCall {
  std::string method;
  std::vector<engine::HostArg> args;
  /// Time of the program's clock when the call was made.
  double time = 0.0;
};

class RecordHost final : public engine::HostChannel {
 public:
  /// `clock` is read at every call; it must outlive the channel.
  explicit RecordHost(const engine::Clock& clock);

  /// Records the call; never throws.
  void call(std::string_view method, std::span<const engine::HostArg> args) override;
  /// Appends the injected messages, oldest first, and forgets them.
  void poll(double now, std::vector<engine::HostMessage>& out) override;

  /// Every call since the start or the last `take_calls`, oldest first.
  const std::vector<RecordedCall>& calls() const { return calls_; }
  /// The calls as `calls` gives them, then forgets them.
  std::vector<RecordedCall> take_calls();
  /// Queues a message as if the host had sent it; the next `poll` returns it.
  void inject(engine::HostMessage message);

 private:
  const engine::Clock& clock_;
  std::vector<RecordedCall> calls_;
  std::vector<engine::HostMessage> injected_;
};

}  // namespace platform
