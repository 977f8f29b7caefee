/*
 * Turns frame starts into seconds in two ways: the manual clock divides a frame counter by its
 * rate, and the real clock measures steady time from its first frame start.
 */
#include "engine/core/clock.hpp"

#include <cmath>
#include <stdexcept>

namespace engine {

ManualClock::ManualClock(int fps) : fps_(fps) {
  if (fps <= 0) {
    throw std::invalid_argument("frame rate must be a positive whole number");
  }
}

double ManualClock::start_frame() {
  ++frame_;
  return now();
}

double ManualClock::now() const { return frame_ <= 0 ? 0.0 : static_cast<double>(frame_) / fps_; }

std::int64_t ManualClock::frames_for(double seconds) const {
  // Written as a negation so that NaN also gives 0 frames.
  if (!(seconds > 0.0)) {
    return 0;
  }
  // A tiny allowance keeps 1.5 s at 60 fps at 90 frames despite 1.5 * 60 rounding up in binary.
  return static_cast<std::int64_t>(std::ceil(seconds * fps_ - 1e-9));
}

double RealClock::start_frame() {
  const auto t = std::chrono::steady_clock::now();
  // The origin is the same reading as t, which makes the first frame exactly 0.
  if (!started_) {
    started_ = true;
    origin_ = t;
  }
  now_ = std::chrono::duration<double>(t - origin_).count();
  return now_;
}

double RealClock::elapsed() const {
  if (!started_) {
    return 0.0;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count();
}

}  // namespace engine
