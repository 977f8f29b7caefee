/*
 * Puts a buffer in front of another HTTP client: drive() polls the client into arrived_, and
 * poll() empties that buffer before asking the client itself.
 */
#include "apps/vpnui/background_http.hpp"

#include <algorithm>
#include <iterator>

namespace vpnui {

BackgroundHttp::Id BackgroundHttp::start(engine::HttpRequest request) { return client_.start(std::move(request)); }

void BackgroundHttp::cancel(Id id) {
  client_.cancel(id);
  std::erase_if(arrived_, [id](const Completion& c) { return c.id == id; });
}

void BackgroundHttp::poll(std::vector<Completion>& out) {
  out.insert(out.end(), std::make_move_iterator(arrived_.begin()), std::make_move_iterator(arrived_.end()));
  arrived_.clear();
  client_.poll(out);
}

bool BackgroundHttp::drive() {
  // An idle client with a descriptor is polled too, since one left readable would end later waits.
  if (client_.busy() || client_.wait_fd() >= 0) {
    client_.poll(arrived_);
  }
  return !arrived_.empty();
}

}  // namespace vpnui
