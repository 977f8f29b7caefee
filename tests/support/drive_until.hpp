// Test helper for HTTP clients: polls a client, keeping its completions, until a condition holds. A client
// moves its transfers (curl's connects, sends and reads, or a worker's answers) only while it is polled.
#pragma once

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "engine/http/http_client.hpp"

namespace test_support {

/// Polls `client` every millisecond, adding to `done`, until `condition` holds; false when `deadline`
/// passed first.
inline bool drive_until(engine::HttpClient& client, std::vector<engine::HttpClient::Completion>& done,
                        const std::function<bool()>& condition,
                        std::chrono::milliseconds deadline = std::chrono::milliseconds(5000)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) {
      return false;
    }
    client.poll(done);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace test_support
