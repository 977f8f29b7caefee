#include "apps/vpnui/background_http.hpp"

#include <algorithm>
#include <iterator>

namespace vpnui {

void BackgroundHttp::open() {
  if (client_ == nullptr) {
    client_ = &make_client_();
  }
}

BackgroundHttp::Id BackgroundHttp::start(engine::HttpRequest request) {
  open();
  return client_->start(std::move(request));
}

void BackgroundHttp::cancel(Id id) {
  if (client_ != nullptr) {
    client_->cancel(id);
  }
  std::erase_if(arrived_, [id](const Completion& c) { return c.id == id; });
}

void BackgroundHttp::poll(std::vector<Completion>& out) {
  out.insert(out.end(), std::make_move_iterator(arrived_.begin()), std::make_move_iterator(arrived_.end()));
  arrived_.clear();
  if (client_ != nullptr) {
    client_->poll(out);
  }
}

bool BackgroundHttp::drive() {
  if (client_ != nullptr && client_->busy()) {
    client_->poll(arrived_);
  }
  return !arrived_.empty();
}

}  // namespace vpnui
