// Test fixture: the engine on a manual clock with the real HTTP client, for tests of the components that
// fetch over HTTP. Transfers move in real time, so the rig runs frames spaced by a millisecond until a
// condition holds, with a generous deadline.
#pragma once

#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "engine/core/clock.hpp"
#include "engine/runtime/engine.hpp"
#include "platform/http/curl_http_client.hpp"

namespace test_support {

/// Runs frames of `engine` until `condition` holds; false when 10 s of real time passed first. Transfers
/// move in real time, so the frames are spaced by a millisecond.
inline bool run_frames_until(engine::Engine& engine, const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    engine.run_frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

/// The client outlives the engine, which gives up its waiting requests when it goes.
struct HttpEngineRig {
  engine::ManualClock clock;
  platform::CurlHttpClient client;
  engine::Engine engine{clock};

  explicit HttpEngineRig(platform::CurlHttpSettings settings = {}) : client(std::move(settings)) {
    engine.set_http(&client);
  }

  bool run_until(const std::function<bool()>& condition) { return run_frames_until(engine, condition); }

  void run_frames(int count) {
    for (int n = 0; n < count; ++n) {
      engine.run_frame();
    }
  }
};

}  // namespace test_support
