// The host messages waiting for a frame, bounded in count and bytes, so that a host sending faster than
// frames take its messages cannot grow memory without end. Past a bound the oldest waiting expendable
// message (a traffic report, which the next one supersedes) goes first; only when none waits does the
// oldest message of any kind go. Messages leave in arrival order. Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/host/host_channel.hpp"

namespace engine {

class HostBacklog {
 public:
  /// Whether a message may be dropped first when too many wait.
  using Expendable = std::function<bool(const HostMessage&)>;

  static constexpr std::size_t kMaxMessages = 10'000;
  static constexpr std::size_t kMaxBytes = 64u << 20;

  explicit HostBacklog(std::size_t max_messages = kMaxMessages, std::size_t max_bytes = kMaxBytes);

  /// Which messages go first when too many wait; none by default.
  void set_expendable(Expendable expendable) { expendable_ = std::move(expendable); }
  void push(HostMessage message);
  /// Moves the `count` oldest messages (or all there are) to `out`, in arrival order.
  void take(std::size_t count, std::vector<HostMessage>& out);
  bool empty() const { return expendable_queue_.empty() && kept_queue_.empty(); }
  std::size_t size() const { return expendable_queue_.size() + kept_queue_.size(); }
  /// Writes one log line saying how many messages were dropped since the last such line, when any were and
  /// the last line is at least a second older than `now` (clock seconds); `source` names the channel.
  void log_drops(double now, std::string_view source);

 private:
  struct Waiting {
    std::uint64_t order;
    HostMessage message;
  };
  static std::size_t bytes_of(const HostMessage& message);
  void drop_one();

  std::size_t max_messages_;
  std::size_t max_bytes_;
  Expendable expendable_;
  std::deque<Waiting> expendable_queue_;
  std::deque<Waiting> kept_queue_;
  std::size_t bytes_ = 0;
  std::uint64_t next_order_ = 0;
  std::size_t dropped_ = 0;
  std::size_t dropped_expendable_ = 0;
  double last_drop_line_ = -std::numeric_limits<double>::infinity();
};

}  // namespace engine
