/*
 * Holds host messages until frames take them, in two queues: expendable ones and those to keep. A
 * running order number given on arrival lets the queues be drained as if they were one. Going over
 * the message or byte limit drops from the front, and the drops are counted until a log line
 * reports them.
 */
#include "engine/host/host_backlog.hpp"

#include <string>

#include "engine/core/log.hpp"

namespace engine {

HostBacklog::HostBacklog(std::size_t max_messages, std::size_t max_bytes)
    : max_messages_(max_messages), max_bytes_(max_bytes) {}

std::size_t HostBacklog::bytes_of(const HostMessage& message) {
  return message.object.size() + message.message.size() + message.payload.size();
}

void HostBacklog::push(HostMessage message) {
  bytes_ += bytes_of(message);
  const bool expendable = expendable_ && expendable_(message);
  (expendable ? expendable_queue_ : kept_queue_).push_back({next_order_++, std::move(message)});
  // A message larger than the byte limit by itself empties both queues and is dropped too.
  while (size() > max_messages_ || bytes_ > max_bytes_) {
    drop_one();
  }
}

void HostBacklog::drop_one() {
  // Kept messages are dropped only once no expendable one is left.
  const bool expendable = !expendable_queue_.empty();
  std::deque<Waiting>& queue = expendable ? expendable_queue_ : kept_queue_;
  bytes_ -= bytes_of(queue.front().message);
  queue.pop_front();
  ++dropped_;
  dropped_expendable_ += expendable ? 1 : 0;
}

void HostBacklog::take(std::size_t count, std::vector<HostMessage>& out) {
  for (; count > 0 && !empty(); --count) {
    // Picks the older front: with expendable 3 and kept 5, number 3 goes first.
    const bool from_expendable =
        kept_queue_.empty() || (!expendable_queue_.empty() && expendable_queue_.front().order < kept_queue_.front().order);
    std::deque<Waiting>& queue = from_expendable ? expendable_queue_ : kept_queue_;
    bytes_ -= bytes_of(queue.front().message);
    out.push_back(std::move(queue.front().message));
    queue.pop_front();
  }
}

void HostBacklog::log_drops(double now, std::string_view source) {
  // At most one line a second; until then the counts go on adding up.
  if (dropped_ == 0 || now - last_drop_line_ < 1.0) {
    return;
  }
  log_warning(std::string(source) + ": " + std::to_string(dropped_) + " waiting host messages dropped (" +
           std::to_string(dropped_expendable_) + " of them traffic reports): they arrive faster than frames take them");
  dropped_ = 0;
  dropped_expendable_ = 0;
  last_drop_line_ = now;
}

}  // namespace engine
