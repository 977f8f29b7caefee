// The tweening library: tweens (moves, scales, float and text tweens) and sequences of tweens, intervals
// and steps, advanced only by frame times. A sequence started during frame N first advances in frame
// N+1; its elapsed time is the frame time minus the time of the frame it was started in; a step at t
// runs in the first frame whose elapsed time reaches t; a finished tween writes its exact end value.
// Every tween holds a weak link to its target node: once the node is destroyed the tween ends silently.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene/math.hpp"
#include "engine/tween/ease.hpp"

namespace engine {

class Node;

/// One animated value over a duration. Subclasses capture their start value in `begin` (when the tween
/// first runs) and write the value for an eased progress in `apply`; `apply(1)` writes the end value.
class Tween {
 public:
  Tween(std::weak_ptr<Node> target, double duration);
  virtual ~Tween() = default;
  Tween(const Tween&) = delete;
  Tween& operator=(const Tween&) = delete;

  Tween& set_ease(Ease ease) {
    ease_ = ease;
    return *this;
  }
  Ease ease() const { return ease_; }
  double duration() const { return duration_; }
  /// The target is gone: the tween writes nothing any more.
  bool target_lost() const { return target_.expired(); }
  /// The target node is shown, so a change is visible.
  bool target_visible() const;

  /// Runs the tween at its own time `t` (seconds since it began, clamped to the duration).
  void run(double t);
  /// Forgets the captured start, so that a loop starts it again.
  void rewind() { begun_ = false; }

 protected:
  virtual void begin() {}
  virtual void apply(float progress) = 0;
  std::shared_ptr<Node> target() const { return target_.lock(); }

 private:
  std::weak_ptr<Node> target_;
  double duration_;
  Ease ease_ = kDefaultEase;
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
  bool visible() const;
  /// Elapsed time of the next step not yet run, or a negative value when there is none.
  double next_step_elapsed() const;

  std::weak_ptr<Node> owner_;
  bool has_owner_;
  std::vector<Element> elements_;
  double duration_ = 0.0;
  std::optional<Ease> ease_;
  int loops_ = 1;
  int loop_ = 0;
  double start_time_ = 0.0;
  bool finished_ = false;
};

/// Owns every running sequence and advances them, oldest first, once a frame.
class TweenRunner {
 public:
  /// Time of the frame now running; sequences created during it start at this time.
  void set_frame_time(double time) { frame_time_ = time; }
  double frame_time() const { return frame_time_; }

  /// A new sequence bound to `owner` (it ends when the owner is destroyed; pass an empty pointer for
  /// none), started now. The reference stays valid until the sequence ends.
  Sequence& sequence(const std::shared_ptr<Node>& owner);
  /// Plays one tween on its own. A tween of duration 0 writes its end value at once.
  void play(std::unique_ptr<Tween> tween);

  /// Advances every sequence to `time`. What a tween writes on a shown node marks the tree changed itself.
  void advance(double time);
  std::size_t running() const { return sequences_.size(); }
  /// Frame time at which a step is next due, or infinity; `animating` tells whether any sequence moves
  /// something visible and so needs every frame.
  double next_due(bool& animating) const;

 private:
  double frame_time_ = 0.0;
  std::vector<std::unique_ptr<Sequence>> sequences_;
};

namespace tween {

/// Moves the node by `delta`, adding the change of its own offset each frame to whatever else moves it.
std::unique_ptr<Tween> move_by(const std::shared_ptr<Node>& node, Vec3 delta, double duration);
/// Moves the node's local position to `end`.
std::unique_ptr<Tween> move_to(const std::shared_ptr<Node>& node, Vec3 end, double duration);
/// Moves only the local y to `y` (x and z unchanged).
std::unique_ptr<Tween> move_y_to(const std::shared_ptr<Node>& node, float y, double duration);
/// Scales the node to `end` on all three axes.
std::unique_ptr<Tween> scale_to(const std::shared_ptr<Node>& node, Vec3 end, double duration);
/// A float read by `get` when the tween begins and written by `set`, bound to `target`'s lifetime.
std::unique_ptr<Tween> float_to(const std::shared_ptr<Node>& target, std::function<float()> get,
                                std::function<void(float)> set, float end, double duration);
/// A text from its value when the tween begins (A) to `end` (B): at progress p the first ceil(p * len(B))
/// characters of B, then the characters of A past that index; lengths in UTF-8 characters.
std::unique_ptr<Tween> text_to(const std::shared_ptr<Node>& target, std::function<std::string()> get,
                               std::function<void(const std::string&)> set, std::string end, double duration);

/// The text tween's rule on its own: the text at progress p from `from` to `to`.
std::string text_at(const std::string& from, const std::string& to, float progress);

}  // namespace tween
}  // namespace engine
