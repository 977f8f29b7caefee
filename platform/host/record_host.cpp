/*
 * Keeps two independent lists: calls enter through call and leave through take_calls, while
 * injected messages leave through poll.
 */
#include "platform/host/record_host.hpp"

#include <iterator>
#include <utility>

namespace platform {

RecordHost::RecordHost(const engine::Clock& clock) : clock_(clock) {}

void RecordHost::call(std::string_view method, std::span<const engine::HostArg> args) {
  calls_.push_back(RecordedCall{std::string(method), {args.begin(), args.end()}, clock_.now()});
}

void RecordHost::poll(double, std::vector<engine::HostMessage>& out) {
  out.insert(out.end(), std::make_move_iterator(injected_.begin()), std::make_move_iterator(injected_.end()));
  // Moved-from messages still occupy the vector; without this the next poll would hand them over
  // again.
  injected_.clear();
}

std::vector<RecordedCall> RecordHost::take_calls() { return std::exchange(calls_, {}); }

void RecordHost::inject(engine::HostMessage message) { injected_.push_back(std::move(message)); }

}  // namespace platform
