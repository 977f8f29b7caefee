// The tweening library: tweens of nodes (moves, scales) and of widgets (fades, fills, turns, texts) and sequences
// of tweens, intervals and steps, advanced only by frame times. A sequence started during frame N first
// advances in frame N+1; its elapsed time is the frame time minus the time of the frame it was started in;
// a step at t runs in the first frame whose elapsed time reaches t; a finished tween writes its exact end
// value. Every tween holds a weak link to its target node (a widget's node for a widget tween): once the
// node is destroyed the tween ends silently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene/math.hpp"
#include "engine/tween/ease.hpp"

namespace engine {

class Image;
class Label;
class Node;

/// One animated value over a duration, eased by `ease`. Subclasses capture their start value in `begin`
/// (when the tween first runs) and write the value for an eased progress in `apply`; `apply(1)` writes
/// the end value. Both are called only while the target node lives.
class Tween {
 public:
  Tween(Node& target, double duration, Ease ease);
  virtual ~Tween() = default;
  Tween(const Tween&) = delete;
  Tween& operator=(const Tween&) = delete;

  double duration() const { return duration_; }
  /// The target is gone: the tween writes nothing any more.
  bool target_lost() const { return target_.expired(); }
  /// The target node is shown, so a change is visible.
  bool target_visible() const;

  /// Runs the tween at its own time `t` (seconds since it began, clamped to the duration).
  void run(double t);
  /// Forgets the captured start, so that a loop starts it again.
  void rewind() { begun_ = false; }
  bool begun() const { return begun_; }

  /// What the tween writes moves in steps that never go back (a text on a rising ease), so a frame
  /// between two steps would write the same again.
  bool stepped() const { return moves_in_steps() && ease_rises(ease_); }
  /// The step written at the tween's own time `t`, for a stepped tween.
  std::int64_t step_at(double t) const { return step_of(progress_at(t)); }
  /// The first step after `step` that writes something else than `step` does, for a stepped tween that
  /// has begun; later than every step there is when nothing else is written any more.
  virtual std::int64_t next_change(std::int64_t step) const { return step + 1; }

 protected:
  virtual void begin() {}
  virtual void apply(float progress) = 0;
  /// True for a tween whose written value is a function of `step_of(progress)` alone, which never falls
  /// as progress rises.
  virtual bool moves_in_steps() const { return false; }
  virtual std::int64_t step_of(float /*progress*/) const { return 0; }
  /// The target node; `run` has checked that it lives before `begin` and `apply` are called.
  Node& target() const { return *node_; }

 private:
  /// Eased progress at the tween's own time `t`, as `run` applies it.
  float progress_at(double t) const;

  std::weak_ptr<Node> target_;
  Node* node_;
  double duration_;
  Ease ease_;
  bool begun_ = false;
};

/// A timeline of tweens, intervals and steps played one after the other, with an optional easing over
/// its whole length and a loop count (-1 loops endlessly).
class Sequence {
 public:
  explicit Sequence(std::weak_ptr<Node> owner);

  Sequence& append(std::unique_ptr<Tween> tween);
  Sequence& append_interval(double seconds);
  Sequence& append_callback(std::function<void()> step);
  Sequence& set_ease(Ease ease);
  Sequence& set_loops(int loops);
  /// Moves the timeline only to whole multiples of `seconds` since its start (0, the default: every
  /// frame), for a loop that looks the same moved less often than the frame rate, such as a soft glow.
  /// While it shows, it asks for a frame only when its next multiple is due, so the frames between run
  /// nothing and draw nothing for it.
  Sequence& set_frame_step(double seconds);

  double duration() const { return duration_; }
  bool finished() const { return finished_; }

 private:
  friend class TweenRunner;
  struct Element {
    double start;
    std::unique_ptr<Tween> tween;
    std::function<void()> step;
    bool done = false;
  };
  /// Moves the timeline to `elapsed` seconds since the start.
  void advance_to(double elapsed);
  void play_loop_until(double loop_time);
  void restart_loop();
  bool lost() const;
  bool bound_to(const Node& node) const;
  /// One of its tweens, whether it has run in this loop or not, writes to a shown node.
  bool visible() const;
  /// Elapsed time of the next step not yet run, or a negative value when there is none.
  double next_step_elapsed() const;
  /// The timeline's position at `loop_time` into a loop, its easing applied.
  double position(double loop_time) const;
  /// For a sequence moved to `elapsed` (> 0): the first elapsed time, on the microsecond grid of frame
  /// times, at which one of its tweens writes something new, one starts or ends, or the loop ends;
  /// `elapsed` itself when something moves every frame.
  double next_change_elapsed(double elapsed) const;
  /// `elapsed` moved back to the last whole frame step (itself without a frame step).
  double stepped(double elapsed) const;

  std::weak_ptr<Node> owner_;
  bool has_owner_;
  std::vector<Element> elements_;
  double duration_ = 0.0;
  std::optional<Ease> ease_;
  int loops_ = 1;
  int loop_ = 0;
  double start_time_ = 0.0;
  double frame_step_ = 0.0;
  // The elapsed time the timeline was last moved to, so a stepped sequence is played once per step.
  double played_ = 0.0;
  bool finished_ = false;
};

/// Owns every running sequence and advances them, oldest first, once a frame.
class TweenRunner {
 public:
  /// Time of the frame now running; sequences created during it start at this time.
  void set_frame_time(double time) { frame_time_ = time; }
  double frame_time() const { return frame_time_; }

  /// A new sequence bound to `owner` (it ends when the owner is destroyed), started now. The reference
  /// stays valid until the sequence ends.
  Sequence& sequence(Node& owner);
  /// A new sequence bound to no node, started now.
  Sequence& sequence();
  /// Plays one tween on its own. A tween of duration 0 writes its end value at once.
  void play(std::unique_ptr<Tween> tween);
  /// Ends every sequence bound to `owner` where it stands: its tweens write nothing more and its steps
  /// not yet run never run. Safe to call from a step.
  void kill(const Node& owner);

  /// Advances every sequence to `time`. What a tween writes on a shown node marks the tree changed itself.
  void advance(double time);
  /// Sequences that have neither ended nor been killed.
  std::size_t running() const;
  /// Frame time at which a step, or a change of what a shown sequence writes, is next due, or infinity:
  /// a frame-stepped sequence is due at its next step, one whose tweens all move in steps when the next
  /// of them would write something new (or one starts or ends), so the frames between would write
  /// nothing new. `animating` tells whether any shown sequence moves something every frame.
  double next_due(bool& animating) const;

 private:
  Sequence& start(std::weak_ptr<Node> owner);

  double frame_time_ = 0.0;
  std::vector<std::unique_ptr<Sequence>> sequences_;
};

namespace tween {

/// Moves the node by `delta`, adding the change of its own offset each frame to whatever else moves it.
std::unique_ptr<Tween> move_by(Node& node, Vec3 delta, double seconds, Ease ease = kDefaultEase);
/// Moves the node's local position to `end`.
std::unique_ptr<Tween> move_to(Node& node, Vec3 end, double seconds, Ease ease = kDefaultEase);
/// Moves only the local y to `y` (x and z unchanged).
std::unique_ptr<Tween> move_y_to(Node& node, float y, double seconds, Ease ease = kDefaultEase);
/// Scales the node to `end` on all three axes.
std::unique_ptr<Tween> scale_to(Node& node, Vec3 end, double seconds, Ease ease = kDefaultEase);
/// Fades the image's alpha to `to`.
std::unique_ptr<Tween> fade(Image& image, float to, double seconds, Ease ease = kDefaultEase);
/// Fades the label's alpha (its colour's alpha) to `to`.
std::unique_ptr<Tween> fade(Label& label, float to, double seconds, Ease ease = kDefaultEase);
/// Moves the image's fill amount to `to`.
std::unique_ptr<Tween> fill_to(Image& image, float to, double seconds, Ease ease = kDefaultEase);
/// Turns the image's picture from its rotation when the tween begins through every angle up to `to`
/// degrees: from 0 a turn to 360 is one whole turn anticlockwise, and, since the rotation is kept modulo
/// a full turn, the same tween looped spins on without end.
std::unique_ptr<Tween> turn_to(Image& image, float to, double seconds, Ease ease = kDefaultEase);
/// The label's text from its value when the tween begins (A) to `to` (B): at progress p the first
/// ceil(p * len(B)) characters of B, then the characters of A past that index; lengths in UTF-8 characters.
std::unique_ptr<Tween> text_to(Label& label, std::string to, double seconds, Ease ease = kDefaultEase);

/// The text tween's rule on its own: the text at progress p from `from` to `to`.
std::string text_at(const std::string& from, const std::string& to, float progress);

}  // namespace tween
}  // namespace engine
