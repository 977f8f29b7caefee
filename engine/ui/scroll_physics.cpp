#include "engine/ui/scroll_physics.hpp"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// The decay per 1/60 s as a rate: the speed is v0 * exp(-kDecayRate * t).
const double kDecayRate = -std::log(ScrollPhysics::kDecayPerFrame) * 60.0;
// Below this release speed a drag just stops; a fling ends once it is slower than kStopSpeed.
constexpr double kMinFlingSpeed = 50.0;
constexpr double kStopSpeed = 10.0;
// A flick faster than this flings at this speed, which keeps a fling's stretch past an end short.
constexpr double kMaxFlingSpeed = 10000.0;
// Only the last part of a drag tells its release velocity.
constexpr double kVelocityWindow = 0.1;
// Past an end the content moves half as far as the pointer.
constexpr float kStretchResistance = 0.5F;
// The spring back to an edge is critically damped at this rate (1/s): it never swings past the edge.
constexpr double kSpringRate = 16.0;
constexpr double kSpringRestDistance = 0.5;

}  // namespace

void ScrollPhysics::set_extent(float viewport, float content) {
  viewport_ = std::max(0.0F, viewport);
  content_ = std::max(0.0F, content);
  max_offset_ = std::max(0.0F, content_ - viewport_);
  if (!coasting() && !dragging()) {
    offset_ = clamped(offset_);
  }
}

void ScrollPhysics::reset() {
  offset_ = 0.0F;
  phase_ = Phase::idle;
  velocity_ = 0.0;
  sample_count_ = 0;
  idle_time_ = kIndicatorHold + kIndicatorFade;
}

void ScrollPhysics::press(float along, double time) {
  phase_ = coasting() ? Phase::caught : Phase::pressed;
  velocity_ = 0.0;
  press_along_ = along;
  sample_count_ = 0;
  record(along, time);
}

void ScrollPhysics::move(float along, double time) {
  if (!pressed()) {
    return;
  }
  record(along, time);
  if (phase_ != Phase::dragging) {
    const float moved = along - press_along_;
    if (std::fabs(moved) <= kSlop) {
      return;
    }
    phase_ = Phase::dragging;
    anchor_along_ = press_along_ + std::copysign(kSlop, moved);
    // A drag that starts on stretched content goes on from the pointer place that stretch stands for.
    const float edge = nearest_edge();
    anchor_offset_ = edge + (offset_ - edge) / kStretchResistance;
  }
  follow(along);
}

bool ScrollPhysics::release(float along, double time) {
  if (!pressed()) {
    return false;
  }
  record(along, time);
  switch (phase_) {
    case Phase::pressed:
      phase_ = Phase::idle;
      return true;
    case Phase::dragging:
      follow(along);
      start_coasting(release_velocity());
      return false;
    default:
      start_coasting(0.0);
      return false;
  }
}

void ScrollPhysics::wheel(float notches) {
  if (pressed() || max_offset_ <= 0.0F) {
    return;
  }
  offset_ = clamped(offset_ + notches * kWheelStep);
  phase_ = Phase::idle;
  velocity_ = 0.0;
  idle_time_ = 0.0;
}

void ScrollPhysics::advance(double dt) {
  if (dt <= 0.0) {
    return;
  }
  if (phase_ == Phase::flinging) {
    fling_step(dt);
  } else if (phase_ == Phase::springing) {
    spring_step(dt);
  }
  if (coasting() || dragging()) {
    idle_time_ = 0.0;
  } else {
    idle_time_ += dt;
  }
}

float ScrollPhysics::indicator_alpha() const {
  if (max_offset_ <= 0.0F || idle_time_ >= kIndicatorHold + kIndicatorFade) {
    return 0.0F;
  }
  if (idle_time_ <= kIndicatorHold) {
    return 1.0F;
  }
  return static_cast<float>(1.0 - (idle_time_ - kIndicatorHold) / kIndicatorFade);
}

void ScrollPhysics::follow(float along) {
  const float raw = anchor_offset_ + (along - anchor_along_);
  const float edge = clamped(raw);
  const float stretch = std::min(kMaxStretch, std::fabs(raw - edge) * kStretchResistance);
  offset_ = edge + std::copysign(stretch, raw - edge);
  idle_time_ = 0.0;
}

void ScrollPhysics::record(float along, double time) {
  samples_[sample_next_] = {along, time};
  sample_next_ = (sample_next_ + 1) % kSamples;
  sample_count_ = std::min(sample_count_ + 1, kSamples);
}

double ScrollPhysics::release_velocity() const {
  if (sample_count_ < 2) {
    return 0.0;
  }
  const Sample& last = samples_[(sample_next_ + kSamples - 1) % kSamples];
  const Sample* oldest = &last;
  for (int i = 2; i <= sample_count_; ++i) {
    const Sample& s = samples_[(sample_next_ + kSamples - i) % kSamples];
    if (s.time < last.time - kVelocityWindow) {
      break;
    }
    oldest = &s;
  }
  const double span = last.time - oldest->time;
  return span > 0.0 ? (last.along - oldest->along) / span : 0.0;
}

void ScrollPhysics::start_coasting(double velocity) {
  velocity_ = std::clamp(velocity, -kMaxFlingSpeed, kMaxFlingSpeed);
  if (nearest_edge() != offset_) {
    phase_ = Phase::springing;
  } else if (std::fabs(velocity_) >= kMinFlingSpeed && (max_offset_ > 0.0F || !bounded_)) {
    phase_ = Phase::flinging;
  } else {
    phase_ = Phase::idle;
    velocity_ = 0.0;
  }
}

void ScrollPhysics::fling_step(double dt) {
  // The exact motion of an exponentially decaying speed over dt, so that frame rate never changes the path.
  const double decay = std::exp(-kDecayRate * dt);
  offset_ = static_cast<float>(offset_ + velocity_ * (1.0 - decay) / kDecayRate);
  velocity_ *= decay;
  if (nearest_edge() != offset_) {
    phase_ = Phase::springing;
  } else if (std::fabs(velocity_) < kStopSpeed) {
    phase_ = Phase::idle;
    velocity_ = 0.0;
  }
}

void ScrollPhysics::spring_step(double dt) {
  const float edge = nearest_edge();
  const double x0 = offset_ - edge;
  // Inward speed beyond the spring's own would carry the content past the edge: the edge stops it.
  double v0 = velocity_;
  if (x0 > 0.0) {
    v0 = std::max(v0, -kSpringRate * x0);
  } else if (x0 < 0.0) {
    v0 = std::min(v0, -kSpringRate * x0);
  }
  // Critically damped: x(t) = (x0 + (v0 + w x0) t) e^(-w t).
  const double c = v0 + kSpringRate * x0;
  const double e = std::exp(-kSpringRate * dt);
  double x = (x0 + c * dt) * e;
  double v = (v0 - kSpringRate * c * dt) * e;
  if (std::fabs(x) > kMaxStretch) {
    x = std::copysign(kMaxStretch, x);
    v = 0.0;
  }
  if (std::fabs(x) < kSpringRestDistance && std::fabs(v) < kStopSpeed) {
    offset_ = edge;
    velocity_ = 0.0;
    phase_ = Phase::idle;
    return;
  }
  offset_ = static_cast<float>(edge + x);
  velocity_ = v;
}

float ScrollPhysics::clamped(float offset) const { return bounded_ ? std::clamp(offset, 0.0F, max_offset_) : offset; }

float ScrollPhysics::nearest_edge() const { return clamped(offset_); }

}  // namespace engine
