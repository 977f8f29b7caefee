// The program's clock: every wait in the engine (tweens, timed steps, the demo host) reads frame times
// from it. `ManualClock` moves only when a frame is started, by a fixed step; `RealClock` reads wall time.
// The program holds the concrete one it chose; the engine reads time through `Clock`.
#pragma once

#include <chrono>
#include <cstdint>

namespace engine {

class Clock {
 public:
  virtual ~Clock() = default;
  /// Starts the next frame and returns its time in seconds; the first frame runs at 0.
  virtual double start_frame() = 0;
  /// Time of the frame started last (0 before the first).
  virtual double now() const = 0;
};

/// The longest run of frames one request may ask of the manual clock (an `advance`, the frames up to a
/// `--screenshot`): a simulated day, and never more than ten million frames whatever the frame rate, so
/// that no request can hold the program for hours.
inline constexpr double kMaxRunSeconds = 24.0 * 60.0 * 60.0;
inline constexpr std::int64_t kMaxRunFrames = 10'000'000;

/// Frame N runs at N / fps seconds, N counted as an integer so that sums never drift.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(int fps = 60);
  double start_frame() override;
  double now() const override;
  int fps() const { return fps_; }
  /// Number of the frame started last (-1 before the first).
  std::int64_t frame() const { return frame_; }
  /// Frames that `advance` by `seconds` runs: ceil(seconds * fps). `seconds` is at most kMaxRunSeconds
  /// (callers refuse more), so the count always fits.
  std::int64_t frames_for(double seconds) const;

 private:
  int fps_;
  std::int64_t frame_ = -1;
};

/// Wall time, measured from the start of the first frame.
class RealClock final : public Clock {
 public:
  double start_frame() override;
  double now() const override { return now_; }
  /// Wall time since the first frame, without starting a frame.
  double elapsed() const;

 private:
  bool started_ = false;
  std::chrono::steady_clock::time_point origin_{};
  double now_ = 0.0;
};

}  // namespace engine
