// Keeps HTTP transfers moving between frames: the engine takes completions only in frames, and under the
// manual clock frames run only when automation asks, yet transfers run in real time. The loop calls
// `drive` while it waits; completions that arrive then are kept for the next frame's `poll`.
//
// The client itself is made when the loop opens it after the first frame (or by the first request, if one
// comes sooner): making it loads the HTTP library and its TLS stack, which would otherwise hold the dynamic
// loader while the window's set-up needs it. Until then there are no transfers to move or to take.
#pragma once

#include <functional>
#include <vector>

#include "engine/http/http_client.hpp"

namespace vpnui {

class BackgroundHttp final : public engine::HttpClient {
 public:
  /// `make_client` makes the client that does the transfers, once; what it returns must outlive this.
  explicit BackgroundHttp(std::function<engine::HttpClient&()> make_client) : make_client_(std::move(make_client)) {}

  /// Makes the client unless it is made; throws what `make_client` throws (and again on the next call).
  void open();

  Id start(engine::HttpRequest request) override;
  /// Also forgets a completion that arrived for `id` and was not taken yet.
  void cancel(Id id) override;
  /// The completions kept since the last poll, then those that arrive now, in arrival order.
  void poll(std::vector<Completion>& out) override;
  bool busy() const override { return (client_ != nullptr && client_->busy()) || !arrived_.empty(); }

  /// Moves the transfers on without blocking; returns true when a completion is waiting for a frame.
  bool drive();
  /// A completion is waiting for a frame.
  bool has_arrived() const { return !arrived_.empty(); }
  /// Transfers are under way.
  bool transferring() const { return client_ != nullptr && client_->busy(); }

 private:
  std::function<engine::HttpClient&()> make_client_;
  engine::HttpClient* client_ = nullptr;
  std::vector<Completion> arrived_;
};

}  // namespace vpnui
