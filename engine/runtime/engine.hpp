// The runtime the app runs in: owns the scene tree, the tweens and the input dispatch, holds the services
// (clock, host channel, HTTP client, save store) and runs one frame in a fixed order: input events (taps
// through UiInput, the Back release), host messages, per-frame steps, HTTP completions, tweens, end-of-frame
// changes (destruction, scene loads), then the arrangement of layouts. A frame answers whether anything
// visible changed; drawing is the caller's. An exception from any handler is logged as one line and the
// frame goes on. Host messages wait in a bounded backlog and a frame delivers at most `kMessagesPerFrame`
// of them, so a flooding host can neither grow memory nor stretch a frame without end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/clock.hpp"
#include "engine/host/host_backlog.hpp"
#include "engine/host/host_channel.hpp"
#include "engine/http/http_client.hpp"
#include "engine/runtime/input.hpp"
#include "engine/runtime/ui_input.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/store/save_store.hpp"
#include "engine/tween/tween.hpp"

namespace engine {

/// What a frame changed, for whoever draws: the drawer finds the changed regions itself.
struct FrameReport {
  /// Something visible differs from the frame before (always true for the first frame).
  bool changed = false;
};

class Engine {
 public:
  using HttpDone = std::function<void(const HttpResult&)>;

  /// Most host messages one frame delivers; the rest wait for the next frames.
  static constexpr std::size_t kMessagesPerFrame = 32;

  explicit Engine(Clock& clock);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  /// The engine of this process; components reach it here. Throws std::logic_error when there is none.
  static Engine& current();
  static bool exists();

  SceneTree& tree() { return tree_; }
  TweenRunner& tweens() { return tweens_; }
  Clock& clock() { return clock_; }
  /// The pointer dispatch, for the click it saw last.
  UiInput& ui() { return ui_; }

  void set_host(HostChannel* host) { host_ = host; }
  /// Which waiting host messages are dropped first when more wait than the backlog holds (traffic reports).
  void set_expendable_messages(HostBacklog::Expendable expendable) { backlog_.set_expendable(std::move(expendable)); }
  /// The host channel; throws HostUnreachableError when none is set.
  HostChannel& host();
  void set_http(HttpClient* http) { http_ = http; }
  void set_store(SaveStore* store) { store_ = store; }
  /// The save store; throws std::logic_error when none is set.
  SaveStore& store();

  /// Starts a request; `done` runs once in the frame that takes its completion. Throws std::logic_error
  /// when no HTTP client is set.
  HttpClient::Id start_http(HttpRequest request, HttpDone done);
  /// Gives up a request: its `done` never runs.
  void cancel_http(HttpClient::Id id);
  bool http_busy() const { return http_ != nullptr && http_->busy(); }

  /// Queues an input event for the next frame.
  void queue_input(const InputEvent& event) { input_.push_back(event); }
  /// Queues a host message as if the host had sent it (delivered in the next frame).
  void queue_message(HostMessage message) { injected_.push_back(std::move(message)); }

  /// Runs one frame; layouts are arranged when it returns, so that what is read or drawn until the next
  /// frame sees the stacked places.
  FrameReport run_frame();
  /// Time of the running (or last) frame, in seconds.
  double time() const { return time_; }
  /// Duration of the running frame: its time minus the previous frame's (0 for the first).
  double frame_duration() const { return frame_duration_; }
  /// Frames run so far.
  std::int64_t frames() const { return frames_; }
  /// The Back key was released during this frame.
  bool back_released() const { return back_released_; }
  /// Clock time at which the loop must run a frame next without outside input (infinity for none); the
  /// current time when something animates on screen.
  double next_due() const;

 private:
  void deliver(const HostMessage& message);

  Clock& clock_;
  SceneTree tree_;
  TweenRunner tweens_;
  UiInput ui_{tree_};
  HostChannel* host_ = nullptr;
  HttpClient* http_ = nullptr;
  SaveStore* store_ = nullptr;
  std::vector<InputEvent> input_;
  std::vector<HostMessage> injected_;
  std::vector<HostMessage> polled_;
  HostBacklog backlog_;
  std::vector<HostMessage> inbox_;
  std::vector<HttpClient::Completion> completions_;
  std::map<HttpClient::Id, HttpDone> http_waiting_;
  double time_ = 0.0;
  double frame_duration_ = 0.0;
  std::int64_t frames_ = 0;
  bool back_released_ = false;
};

}  // namespace engine
