// The program's main loop. Each turn takes the window's events and queues them into the engine, and takes
// automation requests. A frame of the program is the engine's frame (input, host messages, per-frame steps,
// HTTP completions, tweens, end-of-frame changes, layout arrangement), then the display shows it when the
// engine reports a change or the window needs it; a window that was resized or exposed is shown again as
// soon as its events are taken, on either clock, without a frame. Frame 0 runs at once, at clock time 0. With the manual
// clock no frame runs by itself: the automation interface runs them (`advance`, and the frame after a tap,
// key or message). With the real clock a frame runs whenever the engine has something due (at most `fps`
// frames a second) and the loop otherwise sleeps in the display's wait, waking for window input,
// automation requests, host messages, the next due step and stop signals. On both clocks HTTP transfers
// move on in real time while the loop waits; a completion makes a frame due (real clock) or waits for the
// next frame automation runs (manual clock).
#pragma once

#include <filesystem>
#include <optional>
#include <variant>
#include <vector>

#include "apps/vpnui/background_http.hpp"
#include "apps/vpnui/stop_signals.hpp"
#include "engine/core/clock.hpp"
#include "engine/runtime/engine.hpp"
#include "platform/automation/automation_server.hpp"
#include "platform/sdl/sdl_display.hpp"

namespace vpnui {

/// `--screenshot FILE --at SECONDS`.
struct ScheduledShot {
  std::filesystem::path file;
  double at = 0.0;
};

/// The clock the program runs on (`--clock`); the engine reads it as an engine::Clock.
using ProgramClock = std::variant<engine::ManualClock, engine::RealClock>;

class FrameLoop {
 public:
  /// `clock` is the engine's clock, `host` its host channel and `http` its HTTP client (either may be
  /// nullptr); everything given must outlive the loop.
  FrameLoop(engine::Engine& engine, ProgramClock& clock, const engine::HostChannel* host, BackgroundHttp* http,
            platform::Display& display, StopSignals& signals, int fps);

  /// Serves the automation interface from the loop; `transport` is the server's.
  void serve(platform::AutomationServer& server, platform::AutomationTransport& transport);
  /// Runs one frame of the program: the engine's frame, then the display shows it if it needs showing.
  void run_frame();
  /// Runs until a stop signal, `quit`, the automation driver going away or the window closing; with a shot,
  /// until the frame at its time has run and the picture is written. Returns the exit status: 0, or 1 when
  /// the picture could not be written (after one line on stderr). Throws platform::DisplayError when the
  /// display's set-up left running beside the first frame failed.
  int run(const std::optional<ScheduledShot>& shot);

 private:
  int run_on(const engine::ManualClock& clock, const std::optional<ScheduledShot>& shot);
  int run_on(const engine::RealClock& clock, const std::optional<ScheduledShot>& shot);
  int take_shot(const ScheduledShot& shot);
  /// Shows the last frame again when the window asks for it (a resize, an expose), without waiting for the
  /// engine's next change: the old picture would stay up until then.
  void show_if_asked();
  /// Queues the window's input into the engine and takes automation requests.
  void take_input();
  bool stopping() const;
  /// Clock time of the next frame the loop must run by itself (infinity for none).
  double next_frame_time() const;
  /// The descriptors to wait on, the host's with `with_host`: only while the real clock runs and the host has
  /// nothing waiting (a waiting message is taken by a frame the loop has already planned, or on the manual
  /// clock by the next frame automation runs).
  std::vector<int> wait_fds(bool with_host) const;
  bool host_ready() const;
  /// Waits as the display does, at most `timeout`, and moves HTTP transfers on afterwards.
  void wait(double timeout, bool with_host);

  engine::Engine& engine_;
  ProgramClock& clock_;
  const engine::HostChannel* host_;
  BackgroundHttp* http_;
  platform::Display& display_;
  StopSignals& signals_;
  double frame_interval_;
  platform::AutomationServer* server_ = nullptr;
  platform::AutomationTransport* transport_ = nullptr;
  bool window_closed_ = false;
  std::vector<engine::InputEvent> window_events_;
};

}  // namespace vpnui
