// Runs an event handler so that an exception it throws ends that handler only: the exception is written
// to the log as one line and the frame goes on.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "engine/core/log.hpp"

namespace engine {

template <class F>
void guarded(std::string_view what, F&& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    log_error(std::string(what) + " failed: " + e.what());
  } catch (...) {
    log_error(std::string(what) + " failed: unknown exception");
  }
}

}  // namespace engine
