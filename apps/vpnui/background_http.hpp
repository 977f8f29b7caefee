// Keeps HTTP transfers moving between frames: the engine takes completions only in frames, and under the
// manual clock frames run only when automation asks, yet transfers run in real time. The loop calls
// `drive` while it waits; completions that arrive then are kept for the next frame's `poll`.
#pragma once

#include <vector>

#include "engine/http/http_client.hpp"

namespace vpnui {

class BackgroundHttp final : public engine::HttpClient {
 public:
  /// `client` does the transfers; it must outlive this.
  explicit BackgroundHttp(engine::HttpClient& client) : client_(client) {}

  Id start(engine::HttpRequest request) override;
  /// Also forgets a completion that arrived for `id` and was not taken yet.
  void cancel(Id id) override;
  /// The completions kept since the last poll, then those that arrive now, in arrival order.
  void poll(std::vector<Completion>& out) override;
  bool busy() const override { return client_.busy() || !arrived_.empty(); }
  int wait_fd() const override { return client_.wait_fd(); }

  /// Moves the transfers on without blocking, and takes what the client's wait_fd has for it; returns true
  /// when a completion is waiting for a frame.
  bool drive();
  /// A completion is waiting for a frame.
  bool has_arrived() const { return !arrived_.empty(); }
  /// Transfers are under way.
  bool transferring() const { return client_.busy(); }

 private:
  engine::HttpClient& client_;
  std::vector<Completion> arrived_;
};

}  // namespace vpnui
