/*
 * Drives the program one frame at a time and holds the process-wide engine pointer. A frame
 * handles input, then host messages, tree steps, HTTP completions and tweens, and finally applies
 * pending tree changes and arranges the layout. Callbacks run under a guard that names the work,
 * and queues are emptied or moved out before their handlers run, so work added meanwhile waits its
 * turn.
 */
#include "engine/runtime/engine.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "engine/core/guard.hpp"
#include "engine/core/log.hpp"
#include "engine/ui/arrange.hpp"

namespace engine {
namespace {

Engine* g_current = nullptr;

}  // namespace

Engine::Engine(Clock& clock) : clock_(clock) {
  if (g_current != nullptr) {
    throw std::logic_error("only one engine may run in a process");
  }
  g_current = this;
}

Engine::~Engine() {
  // Transfers still waiting are cancelled without running their callbacks.
  for (const auto& [id, done] : http_waiting_) {
    if (http_ != nullptr) {
      http_->cancel(id);
    }
  }
  g_current = nullptr;
}

Engine& Engine::current() {
  if (g_current == nullptr) {
    throw std::logic_error("no engine is running");
  }
  return *g_current;
}

bool Engine::exists() { return g_current != nullptr; }

HostChannel& Engine::host() {
  if (host_ == nullptr) {
    throw HostUnreachableError("no host channel");
  }
  return *host_;
}

SaveStore& Engine::store() {
  if (store_ == nullptr) {
    throw std::logic_error("no save store");
  }
  return *store_;
}

HttpClient::Id Engine::start_http(HttpRequest request, HttpDone done) {
  if (http_ == nullptr) {
    throw std::logic_error("no HTTP client");
  }
  // Started first, since the client supplies the id that the callback is filed under. If the start
  // throws, nothing is filed.
  const HttpClient::Id id = http_->start(std::move(request));
  http_waiting_.emplace(id, std::move(done));
  return id;
}

void Engine::cancel_http(HttpClient::Id id) {
  // Only an id still waiting reaches the client, so cancelling a finished or already cancelled
  // transfer does nothing.
  if (http_waiting_.erase(id) > 0 && http_ != nullptr) {
    http_->cancel(id);
  }
}

void Engine::deliver(const HostMessage& message) {
  Node* receiver = tree_.find_root(message.object);
  if (receiver == nullptr) {
    log_warning("host message " + excerpt(message.message) + " for unknown object " + excerpt(message.object));
    return;
  }
  // Every awoken component is offered the message, even after one has taken it; the warning
  // appears only if none did.
  bool taken = false;
  for (const auto& c : receiver->components()) {
    if (c->awoken()) {
      // A handler that throws still knew the message: only a false answer means it is unknown.
      bool known = true;
      guarded("host message " + excerpt(message.message), [&] { known = c->receive_message(message.message, message.payload); });
      taken = taken || known;
    }
  }
  if (!taken) {
    log_warning("host message " + excerpt(message.message) + " unknown to object " + excerpt(message.object));
  }
}

FrameReport Engine::run_frame() {
  const double now = clock_.start_frame();
  // The first frame has no predecessor to measure from, so its duration is 0.
  frame_duration_ = frames_ == 0 ? 0.0 : now - time_;
  time_ = now;
  ++frames_;
  tweens_.set_frame_time(now);
  tree_.set_in_frame(true);

  back_released_ = false;
  // Moved out so that events queued by a handler go to the next frame and do not disturb this
  // loop.
  auto events = std::move(input_);
  input_.clear();
  for (const InputEvent& e : events) {
    if (e.kind == InputEvent::Kind::back_up) {
      back_released_ = true;
    } else {
      guarded("input", [&] { ui_.handle(e); });
    }
  }

  polled_.clear();
  if (host_ != nullptr) {
    guarded("host channel", [&] { host_->poll(now, polled_); });
  }
  // Host messages enter the backlog ahead of injected ones from the same frame.
  for (auto& m : polled_) {
    backlog_.push(std::move(m));
  }
  for (auto& m : injected_) {
    backlog_.push(std::move(m));
  }
  injected_.clear();
  backlog_.log_drops(now, "engine");
  inbox_.clear();
  // At most kMessagesPerFrame are delivered; the rest stay in the backlog, which makes next_due
  // ask for another frame at once.
  backlog_.take(kMessagesPerFrame, inbox_);
  for (const HostMessage& m : inbox_) {
    deliver(m);
  }

  tree_.run_frame_steps();

  if (http_ != nullptr) {
    completions_.clear();
    guarded("http", [&] { http_->poll(completions_); });
    for (auto& c : completions_) {
      // A completion whose id has no entry belongs to a cancelled transfer and is dropped.
      const auto it = http_waiting_.find(c.id);
      if (it == http_waiting_.end()) {
        continue;
      }
      // The callback is taken out and its entry erased before the call, because it may start or
      // cancel transfers and so change this map, as the tile cache does when it refills its slots.
      HttpDone done = std::move(it->second);
      http_waiting_.erase(it);
      if (done) {
        guarded("http completion", [&] { done(c.result); });
      }
    }
  }

  tweens_.advance(now);

  tree_.set_in_frame(false);
  guarded("end of frame", [&] { tree_.apply_pending(); });
  // Last, so that the next frame's hit tests, the drawing and automation reads all see one arrangement.
  arrange_layouts(tree_);
  ui_.settle_focus();
  return {tree_.take_changed()};
}

// Returning the current frame's time means a frame is due immediately. Otherwise the earlier of
// the tween and host times decides.
double Engine::next_due() const {
  bool animating = false;
  double due = tweens_.next_due(animating);
  if (animating || tree_.wants_frames() || !input_.empty() || !injected_.empty() || !backlog_.empty()) {
    return time_;
  }
  if (host_ != nullptr) {
    due = std::min(due, host_->next_due());
  }
  return due;
}

}  // namespace engine
