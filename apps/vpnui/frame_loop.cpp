/*
 * Alternates between taking input, running frames that are due and sleeping. run() runs the first
 * frame, waits for the display's set-up, then hands over to the run_on overload for the clock in
 * use. Both overloads share take_input(), which feeds the engine and polls the automation server,
 * and wait(), which sleeps on the descriptors from wait_fds() and then drives HTTP. Without a call
 * to serve(), server_ and transport_ stay null and the automation steps are skipped.
 */
#include "apps/vpnui/frame_loop.hpp"

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "engine/core/guard.hpp"

namespace vpnui {
namespace {

constexpr double kForever = std::numeric_limits<double>::infinity();
/// How often transfers are moved on while any runs, when the HTTP client offers nothing to wait on.
constexpr double kTransferStep = 0.005;
/// How often answers waiting for the automation driver to make room are tried again (room wakes no wait).
constexpr double kAnswerStep = 0.005;

}  // namespace

FrameLoop::FrameLoop(engine::Engine& engine, ProgramClock& clock, const engine::HostChannel* host,
                     BackgroundHttp* http, platform::Display& display, StopSignals& signals, int fps)
    : engine_(engine),
      clock_(clock),
      host_(host),
      http_(http),
      display_(display),
      signals_(signals),
      frame_interval_(1.0 / fps) {}

void FrameLoop::serve(platform::AutomationServer& server, platform::AutomationTransport& transport) {
  server_ = &server;
  transport_ = &transport;
}

void FrameLoop::run_frame() {
  const engine::FrameReport report = engine_.run_frame();
  if (report.changed || display_.needs_show()) {
    engine::guarded("draw", [&] { display_.show(engine_.tree()); });
  }
}

int FrameLoop::run(const std::optional<ScheduledShot>& shot) {
  run_frame();
  display_.await_set_up();
  return std::visit([&](const auto& clock) { return run_on(clock, shot); }, clock_);
}

int FrameLoop::run_on(const engine::ManualClock& clock, const std::optional<ScheduledShot>& shot) {
  if (shot) {
    // These frames come on top of the one run() has already run. A stop signal ends the stepping
    // early, but the picture is still taken.
    for (std::int64_t n = clock.frames_for(shot->at); n > 0 && !signals_.stop_requested(); --n) {
      run_frame();
    }
    return take_shot(*shot);
  }
  // The automation server runs every later frame itself, while it handles a request.
  for (take_input(); !stopping(); take_input()) {
    show_if_asked();
    // The host's descriptor is left out: no frame here would take its message, so a readable one
    // would wake the loop over and over.
    wait(kForever, false);
  }
  return 0;
}

int FrameLoop::run_on(const engine::RealClock& clock, const std::optional<ScheduledShot>& shot) {
  if (server_ != nullptr) {
    server_->frame_done();
  }
  while (true) {
    take_input();
    if (stopping()) {
      return 0;
    }
    show_if_asked();
    const double now = clock.elapsed();
    if (shot && now >= shot->at) {
      run_frame();
      return take_shot(*shot);
    }
    const bool host_waiting = host_ready();
    const bool http_arrived = http_ != nullptr && http_->has_arrived();
    // At 50 fps the interval is 0.02: with the last frame at 1.00 and a message seen at 1.005, the
    // next frame is due at 1.02. Seen at 1.50, that time has passed and the frame runs at once.
    double next = host_waiting || http_arrived ? engine_.time() + frame_interval_ : next_frame_time();
    if (shot) {
      next = std::min(next, shot->at);
    }
    if (next <= now) {
      run_frame();
      if (server_ != nullptr) {
        server_->frame_done();
      }
      continue;
    }
    // A host message already waiting would end this sleep immediately and spin the loop until the
    // frame is due, so its descriptor is then left out.
    wait(next - now, !host_waiting);
  }
}

void FrameLoop::show_if_asked() {
  if (display_.needs_show()) {
    engine::guarded("draw", [&] { display_.show(engine_.tree()); });
  }
}

int FrameLoop::take_shot(const ScheduledShot& shot) {
  try {
    display_.screenshot(engine_.tree(), shot.file);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vpnui: --screenshot %s: %s\n", shot.file.c_str(), e.what());
    return 1;
  }
  return 0;
}

void FrameLoop::take_input() {
  window_events_.clear();
  if (!display_.take_events(window_events_)) {
    window_closed_ = true;
  }
  for (const engine::InputEvent& event : window_events_) {
    engine_.queue_input(event);
  }
  if (server_ != nullptr) {
    server_->poll();
  }
}

bool FrameLoop::stopping() const {
  return signals_.stop_requested() || window_closed_ || (server_ != nullptr && server_->quit_requested());
}

double FrameLoop::next_frame_time() const {
  double due = engine_.next_due();
  if (server_ != nullptr && server_->waiting_for_frame()) {
    // The max below turns this into one interval after the last frame, so a waiting server cannot
    // push the rate above fps.
    due = engine_.time();
  }
  return due == kForever ? kForever : std::max(due, engine_.time() + frame_interval_);
}

void FrameLoop::wait(double timeout, bool with_host) {
  const bool transferring = http_ != nullptr && http_->transferring();
  const bool http_wakes = http_ != nullptr && http_->wait_fd() >= 0;
  if (transferring && !http_wakes) {
    timeout = std::min(timeout, kTransferStep);
  }
  if (transport_ != nullptr && transport_->sending()) {
    timeout = std::min(timeout, kAnswerStep);
  }
  display_.wait(timeout, wait_fds(with_host));
  if (transferring || http_wakes) {
    http_->drive();
  }
}

bool FrameLoop::host_ready() const {
  if (host_ == nullptr || host_->wait_fd() < 0) {
    return false;
  }
  // The zero timeout makes this a check that never blocks. A hang-up or error also counts as
  // ready, because poll reports those unasked.
  pollfd p{host_->wait_fd(), POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

std::vector<int> FrameLoop::wait_fds(bool with_host) const {
  std::vector<int> fds{signals_.wait_fd()};
  if (transport_ != nullptr) {
    for (int fd : transport_->wait_fds()) {
      fds.push_back(fd);
    }
  }
  if (with_host && host_ != nullptr && host_->wait_fd() >= 0) {
    fds.push_back(host_->wait_fd());
  }
  if (http_ != nullptr && http_->wait_fd() >= 0) {
    fds.push_back(http_->wait_fd());
  }
  return fds;
}

}  // namespace vpnui
