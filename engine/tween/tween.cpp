#include "engine/tween/tween.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "engine/core/guard.hpp"
#include "engine/scene/node.hpp"
#include "engine/text/utf8.hpp"
#include "engine/ui/widgets.hpp"

namespace engine {
namespace {

// Frame times are exact multiples of the frame duration, but their differences are not always exact in
// binary (10/60 - 100/60 is not -1.5): elapsed times are rounded to whole microseconds so that a step at
// 1.5 s runs in the frame 1.5 s later, not one frame after it.
double elapsed_between(double start, double now) { return std::round((now - start) * 1e6) / 1e6; }
// The first frame time from which elapsed_between(start, time) reaches `elapsed` (on the microsecond grid).
double first_time_reaching(double start, double elapsed) {
  const double micros = std::round(elapsed * 1e6);
  const auto reaches = [&](double time) { return std::round((time - start) * 1e6) >= micros; };
  constexpr double kUp = std::numeric_limits<double>::infinity();
  double time = start + (micros - 0.5) / 1e6;
  while (!reaches(time)) {
    time = std::nextafter(time, kUp);
  }
  while (reaches(std::nextafter(time, -kUp))) {
    time = std::nextafter(time, -kUp);
  }
  return time;
}
// Bounds the work of one advance when a long pause skipped many loops of a short sequence.
constexpr int kMaxLoopsPerAdvance = 10000;

// The end is returned as `b` itself, because `a + (b - a)` can round to a neighbouring value.
float lerp(float a, float b, float p) { return p >= 1.0F ? b : a + (b - a) * p; }
Vec3 lerp(Vec3 a, Vec3 b, float p) { return {lerp(a.x, b.x, p), lerp(a.y, b.y, p), lerp(a.z, b.z, p)}; }

}  // namespace

// The node must already be owned by a `shared_ptr`; otherwise the weak link is empty and the tween
// counts as lost from the outset. A negative duration becomes zero.
Tween::Tween(Node& target, double duration, Ease ease)
    : target_(target.weak_from_this()), node_(&target), duration_(std::max(0.0, duration)), ease_(ease) {}

bool Tween::target_visible() const {
  // Asked for every sequence whenever the loop plans its next frame: a node that has not expired is still
  // the one node_ points at, which saves locking it.
  return !target_.expired() && node_->active_in_hierarchy();
}

void Tween::run(double t) {
  if (target_lost()) {
    return;
  }
  if (!begun_) {
    begun_ = true;
    begin();
  }
  apply(progress_at(t));
}

float Tween::progress_at(double t) const {
  const double raw = duration_ <= 0.0 ? 1.0 : std::clamp(t / duration_, 0.0, 1.0);
  return apply_ease(ease_, static_cast<float>(raw));
}

// `has_owner_` remembers whether there was an owner at the start. Without it, a sequence bound to
// no node would look the same as one whose owner has died.
Sequence::Sequence(std::weak_ptr<Node> owner) : owner_(std::move(owner)), has_owner_(!owner_.expired()) {}

Sequence& Sequence::append(std::unique_ptr<Tween> tween) {
  const double d = tween->duration();
  // The element starts at the length built so far. After a 0.5 s tween and a 1 s interval, the
  // next element starts at 1.5.
  elements_.push_back({duration_, std::move(tween), {}, false});
  duration_ += d;
  return *this;
}

// An interval adds no element; it only delays what is appended next. At the end of a sequence it
// still lengthens the loop.
Sequence& Sequence::append_interval(double seconds) {
  duration_ += std::max(0.0, seconds);
  return *this;
}

// A step takes no time, so it shares its start with the element appended after it and runs first
// by its place in the list.
Sequence& Sequence::append_callback(std::function<void()> step) {
  elements_.push_back({duration_, nullptr, std::move(step), false});
  return *this;
}

Sequence& Sequence::set_ease(Ease ease) {
  ease_ = ease;
  return *this;
}

Sequence& Sequence::set_loops(int loops) {
  // Zero would mean no play at all, so it counts as one. Negative counts pass through and loop
  // endlessly.
  loops_ = loops == 0 ? 1 : loops;
  return *this;
}

Sequence& Sequence::set_frame_step(double seconds) {
  frame_step_ = seconds > 0.0 ? seconds : 0.0;
  return *this;
}

double Sequence::stepped(double elapsed) const {
  if (frame_step_ <= 0.0) {
    return elapsed;
  }
  // Elapsed times are rounded to whole microseconds: one that lands a fraction of one short of a step
  // is on that step.
  constexpr double kSlack = 1e-6;
  return std::round(std::floor((elapsed + kSlack) / frame_step_) * frame_step_ * 1e6) / 1e6;
}

bool Sequence::lost() const { return has_owner_ && owner_.expired(); }

bool Sequence::bound_to(const Node& node) const { return has_owner_ && owner_.lock().get() == &node; }

bool Sequence::visible() const {
  return std::any_of(elements_.begin(), elements_.end(),
                     [](const Element& e) { return e.tween && e.tween->target_visible(); });
}

double Sequence::position(double loop_time) const {
  if (!ease_ || duration_ <= 0.0) {
    return loop_time;
  }
  if (loop_time >= duration_) {
    return duration_;
  }
  return static_cast<double>(apply_ease(*ease_, static_cast<float>(std::min(1.0, loop_time / duration_)))) * duration_;
}

void Sequence::play_loop_until(double loop_time) {
  const double s = position(loop_time);
  for (Element& e : elements_) {
    if (e.done) {
      continue;
    }
    if (e.start > s) {
      break;
    }
    if (e.step) {
      e.done = true;
      guarded("tween step", e.step);
      if (finished_) {
        return;
      }
      continue;
    }
    const double local = s - e.start;
    e.tween->run(std::min(local, e.tween->duration()));
    if (local >= e.tween->duration()) {
      e.done = true;
    }
  }
}

void Sequence::restart_loop() {
  for (Element& e : elements_) {
    e.done = false;
  }
}

void Sequence::advance_to(double elapsed) {
  if (finished_) {
    return;
  }
  if (lost()) {
    finished_ = true;
    return;
  }
  // A sequence without length runs its elements once, whatever its loop count, since looping would
  // never use up any time.
  if (duration_ <= 0.0) {
    play_loop_until(0.0);
    finished_ = true;
    return;
  }
  for (int guard = 0; guard < kMaxLoopsPerAdvance && !finished_; ++guard) {
    // `loop_` persists between calls. With a duration of 2 s and 5 s elapsed from loop 0, two
    // loops are played to their end and the third up to 1 s.
    const double loop_time = elapsed - loop_ * duration_;
    const bool last_loop = loops_ > 0 && loop_ >= loops_ - 1;
    if (loop_time < duration_) {
      play_loop_until(loop_time);
      break;
    }
    // A loop that was passed over is still played to its end, so its remaining steps run before
    // the next loop begins.
    play_loop_until(duration_);
    if (last_loop) {
      finished_ = true;
      break;
    }
    ++loop_;
    restart_loop();
  }
}

// Looks for a pending step in this loop first, then for the first step of the next one. With a 2 s
// loop and one step at 0.5 s that has already run in loop 0, the answer is 2.5.
double Sequence::next_step_elapsed() const {
  for (const Element& e : elements_) {
    if (e.step && !e.done) {
      return loop_ * duration_ + e.start;
    }
  }
  const bool more_loops = loops_ < 0 || loop_ + 1 < loops_;
  if (more_loops) {
    for (const Element& e : elements_) {
      if (e.step) {
        return (loop_ + 1) * duration_ + e.start;
      }
    }
  }
  return -1.0;
}

double Sequence::next_change_elapsed(double elapsed) const {
  if (ease_ && !ease_rises(*ease_)) {
    return elapsed;
  }
  // What is written by the next change, from the state `advance_to(elapsed)` left: the tweens under way
  // reach their next distinct step or their end, the first part not reached yet starts, or the loop ends.
  struct Watch {
    const Element* part;
    std::int64_t step;
  };
  std::vector<Watch> watches;
  const double loop_start = loop_ * duration_;
  const double now = position(elapsed - loop_start);
  double next_start = std::numeric_limits<double>::infinity();
  for (const Element& e : elements_) {
    if (e.done || e.step) {
      continue;
    }
    if (e.start > now) {
      next_start = e.start;
      break;
    }
    const Tween& t = *e.tween;
    if (t.target_lost()) {
      continue;
    }
    if (!t.stepped() || !t.begun()) {
      return elapsed;
    }
    watches.push_back({&e, t.next_change(t.step_at(now - e.start))});
  }
  const auto changed_by = [&](std::int64_t micros) {
    const double loop_time = static_cast<double>(micros) / 1e6 - loop_start;
    if (loop_time >= duration_) {
      return true;
    }
    const double s = position(loop_time);
    return s >= next_start || std::any_of(watches.begin(), watches.end(), [&](const Watch& w) {
             const double local = s - w.part->start;
             return local >= w.part->tween->duration() || w.part->tween->step_at(local) >= w.step;
           });
  };
  // Every test above rises with time, so the first microsecond at which one holds is found by halving.
  auto unchanged = static_cast<std::int64_t>(std::llround(elapsed * 1e6));
  auto changed = static_cast<std::int64_t>(std::ceil((loop_start + duration_) * 1e6));
  while (!changed_by(changed)) {
    ++changed;
  }
  while (changed - unchanged > 1) {
    const std::int64_t mid = unchanged + (changed - unchanged) / 2;
    (changed_by(mid) ? changed : unchanged) = mid;
  }
  return static_cast<double>(changed) / 1e6;
}

Sequence& TweenRunner::start(std::weak_ptr<Node> owner) {
  auto seq = std::make_unique<Sequence>(std::move(owner));
  seq->start_time_ = frame_time_;
  sequences_.push_back(std::move(seq));
  // The sequence lives on the heap, so the reference survives growth of the vector.
  return *sequences_.back();
}

Sequence& TweenRunner::sequence(Node& owner) { return start(owner.weak_from_this()); }

Sequence& TweenRunner::sequence() { return start({}); }

void TweenRunner::play(std::unique_ptr<Tween> tween) {
  // Read before the tween is moved into the sequence. A tween without length is played here on a
  // local sequence and never enters the list.
  const bool at_once = tween->duration() <= 0.0;
  // No owner is needed: `advance` drops the sequence once its only tween has lost its target.
  Sequence seq{std::weak_ptr<Node>{}};
  seq.append(std::move(tween));
  if (at_once) {
    seq.advance_to(0.0);
    return;
  }
  auto owned = std::make_unique<Sequence>(std::move(seq));
  owned->start_time_ = frame_time_;
  sequences_.push_back(std::move(owned));
}

void TweenRunner::kill(const Node& owner) {
  // Marked, not erased: a step of the running advance may be the caller. The next advance drops them.
  for (const auto& s : sequences_) {
    // Tweens started through `play` have no owner, so they are never matched here and run on.
    if (s->bound_to(owner)) {
      s->finished_ = true;
    }
  }
}

std::size_t TweenRunner::running() const {
  return static_cast<std::size_t>(std::count_if(sequences_.begin(), sequences_.end(), [](const auto& s) { return !s->finished_; }));
}

void TweenRunner::advance(double time) {
  frame_time_ = time;
  // Index loop: a step may start new sequences, which first advance in the next frame.
  const std::size_t count = sequences_.size();
  for (std::size_t i = 0; i < count; ++i) {
    Sequence& seq = *sequences_[i];
    const double elapsed = seq.stepped(elapsed_between(seq.start_time_, time));
    if (elapsed <= 0.0 || (seq.frame_step_ > 0.0 && elapsed <= seq.played_)) {
      continue;
    }
    seq.played_ = elapsed;
    seq.advance_to(elapsed);
  }
  // A sequence ends when it has run out, when its owner is gone, or when every part is a tween whose
  // target is gone.
  std::erase_if(sequences_, [](const auto& s) {
    const auto& parts = s->elements_;
    const bool targets_gone = !parts.empty() && std::all_of(parts.begin(), parts.end(), [](const auto& e) {
      return e.tween && e.tween->target_lost();
    });
    return s->finished_ || s->lost() || targets_gone;
  });
}

double TweenRunner::next_due(bool& animating) const {
  animating = false;
  double due = std::numeric_limits<double>::infinity();
  for (const auto& s : sequences_) {
    if (s->finished_) {
      continue;
    }
    if (s->visible()) {
      const double elapsed = elapsed_between(s->start_time_, frame_time_);
      if (s->frame_step_ > 0.0) {
        due = std::min(due, s->start_time_ + s->stepped(elapsed) + s->frame_step_);
      } else {
        // A sequence started in this frame first moves in the next.
        const double change = elapsed > 0.0 ? s->next_change_elapsed(elapsed) : elapsed;
        if (change <= elapsed) {
          animating = true;
        } else {
          due = std::min(due, first_time_reaching(s->start_time_, change));
        }
      }
    }
    const double step = s->next_step_elapsed();
    if (step >= 0.0) {
      const bool eased = s->ease_ && *s->ease_ != Ease::linear;
      due = std::min(due, eased ? frame_time_ : s->start_time_ + step);
    }
  }
  return due;
}

namespace tween {
namespace {

class MoveBy final : public Tween {
 public:
  MoveBy(Node& node, Vec3 delta, double seconds, Ease ease) : Tween(node, seconds, ease), delta_(delta) {}

 protected:
  void apply(float p) override {
    // Offsets are kept in double precision and applied as differences, so several moves on one node add
    // up and each lands on its exact displacement.
    const double k = p >= 1.0F ? 1.0 : static_cast<double>(p);
    // For a delta of 10, progress 0.3 and then 0.5 gives offsets of 3 and 5, so the node is moved
    // by 3 and then by 2.
    const double offset[3] = {delta_.x * k, delta_.y * k, delta_.z * k};
    target().translate(offset[0] - applied_[0], offset[1] - applied_[1], offset[2] - applied_[2]);
    std::copy(std::begin(offset), std::end(offset), std::begin(applied_));
  }

 private:
  Vec3 delta_;
  double applied_[3] = {0.0, 0.0, 0.0};
};

class MoveTo final : public Tween {
 public:
  MoveTo(Node& node, Vec3 end, bool only_y, double seconds, Ease ease)
      : Tween(node, seconds, ease), end_(end), only_y_(only_y) {}

 protected:
  void begin() override { from_ = target().position(); }
  void apply(float p) override {
    Node& node = target();
    if (only_y_) {
      // x and z are read afresh each time, so other movement along them is kept. The full move
      // below overwrites all three axes.
      Vec3 at = node.position();
      at.y = lerp(from_.y, end_.y, p);
      node.set_position(at);
    } else {
      node.set_position(lerp(from_, end_, p));
    }
  }

 private:
  Vec3 end_;
  bool only_y_;
  Vec3 from_{};
};

class ScaleTo final : public Tween {
 public:
  ScaleTo(Node& node, Vec3 end, double seconds, Ease ease) : Tween(node, seconds, ease), end_(end) {}

 protected:
  void begin() override { from_ = target().scale(); }
  void apply(float p) override { target().set_scale(lerp(from_, end_, p)); }

 private:
  Vec3 end_;
  Vec3 from_{};
};

// A float property of a widget, read and written through the widget's own accessors. The widget is a
// component of the target node and lives exactly as long as it, so the node's link covers it.
template <class W, float (W::*Get)() const, void (W::*Set)(float)>
class WidgetFloatTo final : public Tween {
 public:
  WidgetFloatTo(W& widget, float end, double seconds, Ease ease)
      : Tween(widget.node(), seconds, ease), widget_(&widget), end_(end) {}

 protected:
  void begin() override { from_ = (widget_->*Get)(); }
  void apply(float p) override { (widget_->*Set)(lerp(from_, end_, p)); }

 private:
  W* widget_;
  float end_;
  float from_ = 0.0F;
};

using ImageFade = WidgetFloatTo<Image, &Image::alpha, &Image::set_alpha>;
using LabelFade = WidgetFloatTo<Label, &Label::alpha, &Label::set_alpha>;
using ImageFill = WidgetFloatTo<Image, &Image::fill_amount, &Image::set_fill_amount>;
using ImageTurn = WidgetFloatTo<Image, &Image::rotation, &Image::set_rotation>;

// The characters of the target shown at a progress below 1 (at 1 the text is exactly the target).
std::size_t shown_characters(float progress, std::size_t to_len) {
  // The allowance keeps an exact product such as 0.5 * 8 from rounding up past 4 in single precision.
  const double wanted = std::ceil(static_cast<double>(std::max(0.0F, progress)) * static_cast<double>(to_len) - 1e-6);
  return static_cast<std::size_t>(std::clamp(wanted, 0.0, static_cast<double>(to_len)));
}

std::string text_with_shown(const std::string& from, const std::string& to, std::size_t shown) {
  std::string out = to.substr(0, utf8::offset_of(to, shown));
  out += from.substr(std::min(from.size(), utf8::offset_of(from, shown)));
  return out;
}

// Its steps are the characters of the target shown, 0 to len(B), and one more for the end, where the text
// is exactly B.
class TextTo final : public Tween {
 public:
  TextTo(Label& label, std::string end, double seconds, Ease ease)
      : Tween(label.node(), seconds, ease), label_(&label), end_(std::move(end)), end_len_(utf8::length(end_)) {}

  std::int64_t next_change(std::int64_t step) const override {
    const auto after = std::upper_bound(changes_.begin(), changes_.end(), step);
    return after == changes_.end() ? last_step() + 1 : *after;
  }

 protected:
  void begin() override {
    from_ = label_->text();
    // Step k replaces character k - 1 of A by that of B, and the last drops what A has past B: a text
    // once left never comes back, so the steps that write anew are those whose character differs.
    changes_.clear();
    const std::string_view a = from_;
    const std::string_view b = end_;
    std::size_t at_a = 0;
    std::size_t at_b = 0;
    for (std::int64_t step = 1; step < last_step(); ++step) {
      const std::size_t len_b = utf8::sequence_length(b, at_b);
      const std::size_t len_a = at_a < a.size() ? utf8::sequence_length(a, at_a) : 0;
      if (a.substr(at_a, len_a) != b.substr(at_b, len_b)) {
        changes_.push_back(step);
      }
      at_a += len_a;
      at_b += len_b;
    }
    if (at_a < a.size()) {
      changes_.push_back(last_step());
    }
  }
  void apply(float p) override { label_->set_text(text_at(from_, end_, p)); }
  bool moves_in_steps() const override { return true; }
  std::int64_t step_of(float p) const override {
    return p >= 1.0F ? last_step() : static_cast<std::int64_t>(shown_characters(p, end_len_));
  }

 private:
  std::int64_t last_step() const { return static_cast<std::int64_t>(end_len_) + 1; }

  Label* label_;
  std::string end_;
  std::size_t end_len_;
  std::string from_;
  std::vector<std::int64_t> changes_;
};

}  // namespace

std::unique_ptr<Tween> move_by(Node& node, Vec3 delta, double seconds, Ease ease) {
  return std::make_unique<MoveBy>(node, delta, seconds, ease);
}

std::unique_ptr<Tween> move_to(Node& node, Vec3 end, double seconds, Ease ease) {
  return std::make_unique<MoveTo>(node, end, false, seconds, ease);
}

std::unique_ptr<Tween> move_y_to(Node& node, float y, double seconds, Ease ease) {
  // The zeros for x and z are never used, because the flag limits the move to y.
  return std::make_unique<MoveTo>(node, Vec3{0.0F, y, 0.0F}, true, seconds, ease);
}

std::unique_ptr<Tween> scale_to(Node& node, Vec3 end, double seconds, Ease ease) {
  return std::make_unique<ScaleTo>(node, end, seconds, ease);
}

std::unique_ptr<Tween> fade(Image& image, float to, double seconds, Ease ease) {
  return std::make_unique<ImageFade>(image, to, seconds, ease);
}

std::unique_ptr<Tween> fade(Label& label, float to, double seconds, Ease ease) {
  return std::make_unique<LabelFade>(label, to, seconds, ease);
}

std::unique_ptr<Tween> fill_to(Image& image, float to, double seconds, Ease ease) {
  return std::make_unique<ImageFill>(image, to, seconds, ease);
}

std::unique_ptr<Tween> turn_to(Image& image, float to, double seconds, Ease ease) {
  return std::make_unique<ImageTurn>(image, to, seconds, ease);
}

std::unique_ptr<Tween> text_to(Label& label, std::string to, double seconds, Ease ease) {
  return std::make_unique<TextTo>(label, std::move(to), seconds, ease);
}

std::string text_at(const std::string& from, const std::string& to, float progress) {
  if (progress >= 1.0F) {
    return to;
  }
  return text_with_shown(from, to, shown_characters(progress, utf8::length(to)));
}

}  // namespace tween
}  // namespace engine
