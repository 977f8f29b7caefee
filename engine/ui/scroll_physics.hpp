// How a scrolled list moves under a finger, a mouse wheel and time, with no node or widget in sight: the
// scroll view feeds it pointer positions along its axis and frame durations and reads back the offset.
// A press that moves more than `kSlop` becomes a drag (the content then follows the pointer 1:1) and is
// never a tap; a release flings with the release velocity, which decays exponentially; past either end
// the content stretches elastically and springs back to the edge.
//
// Positions are along the scroll axis, growing in the direction that brings later content into view (for
// a vertical list in y-up design units: the pointer's y). The offset is 0 at the top and `max_offset()` at
// the end; it leaves that range only while stretched. An unbounded axis (a map's) has no ends: its offset
// goes as far as it is dragged or flung.
#pragma once

namespace engine {

class ScrollPhysics {
 public:
  /// Movement within which a press is still a tap, in design units.
  static constexpr float kSlop = 20.0F;
  /// Share of a fling's speed kept per 1/60 s.
  static constexpr double kDecayPerFrame = 0.95;
  /// Content moved per wheel notch, in design units.
  static constexpr float kWheelStep = 150.0F;
  /// Farthest the content stretches past an end.
  static constexpr float kMaxStretch = 240.0F;
  /// Time the scroll indicator stays after the content stops, and the time it then takes to fade out.
  static constexpr double kIndicatorHold = 0.4;
  static constexpr double kIndicatorFade = 0.25;

  /// Sets the viewport's length and the content's; the offset is kept inside the new range unless the
  /// content is moving (a running fling or spring finds the new edge by itself).
  void set_extent(float viewport, float content);
  /// No ends from now on: no stretch, no spring, the extent no longer matters.
  void set_unbounded() { bounded_ = false; }
  float offset() const { return offset_; }
  float max_offset() const { return max_offset_; }
  float viewport() const { return viewport_; }
  float content() const { return content_; }
  /// Back to the top, at rest, indicator hidden.
  void reset();

  /// A press at `along` at clock time `time`. A press on moving content stops it and is never a tap.
  void press(float along, double time);
  void move(float along, double time);
  /// Ends the press; true when it was a tap (it never left the slop and caught no moving content).
  bool release(float along, double time);
  /// Moves by `notches` wheel steps (positive shows later content), kept inside the range; stops a fling.
  void wheel(float notches);
  /// Lets `dt` seconds pass: a fling decays, a stretched end springs back, the indicator fades.
  void advance(double dt);

  bool pressed() const { return phase_ != Phase::idle && phase_ != Phase::flinging && phase_ != Phase::springing; }
  bool dragging() const { return phase_ == Phase::dragging; }
  /// The content moves by itself (a fling or a spring-back).
  bool coasting() const { return phase_ == Phase::flinging || phase_ == Phase::springing; }
  /// Something still changes with time alone: coasting, or the indicator not yet faded out.
  bool animating() const { return coasting() || indicator_alpha() > 0.0F; }
  /// Speed of the coasting content in design units per second (positive towards later content).
  double velocity() const { return velocity_; }
  /// 0..1: fully shown while the content moves or is held, fading out after it stops.
  float indicator_alpha() const;

 private:
  enum class Phase { idle, pressed, caught, dragging, flinging, springing };
  struct Sample {
    float along;
    double time;
  };

  void follow(float along);
  void record(float along, double time);
  double release_velocity() const;
  void start_coasting(double velocity);
  void fling_step(double dt);
  void spring_step(double dt);
  float clamped(float offset) const;
  // The edge the offset is stretched past, or the offset itself inside the range.
  float nearest_edge() const;

  float viewport_ = 0.0F;
  float content_ = 0.0F;
  float max_offset_ = 0.0F;
  float offset_ = 0.0F;
  bool bounded_ = true;
  Phase phase_ = Phase::idle;
  float press_along_ = 0.0F;
  // Where the pointer would have to be for the offset the drag started from (the slop taken off).
  float anchor_along_ = 0.0F;
  float anchor_offset_ = 0.0F;
  double velocity_ = 0.0;
  static constexpr int kSamples = 16;
  Sample samples_[kSamples]{};
  int sample_count_ = 0;
  int sample_next_ = 0;
  double idle_time_ = kIndicatorHold + kIndicatorFade;
};

}  // namespace engine
