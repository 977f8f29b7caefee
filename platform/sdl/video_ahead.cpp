#include "platform/sdl/video_ahead.hpp"

#include <SDL.h>

#include <condition_variable>
#include <mutex>

namespace platform {
namespace {

struct Ahead {
  std::mutex lock;
  std::condition_variable ended;
  enum class State { none, reserved, ended } state = State::none;
  VideoAhead outcome;
};

Ahead& ahead() {
  static Ahead state;
  return state;
}

}  // namespace

void set_window_hints() {
  // A software renderer on a window draws into the window's own surface rather than through GL.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
}

void reserve_video_ahead() {
  const std::lock_guard<std::mutex> held(ahead().lock);
  ahead().state = Ahead::State::reserved;
}

void set_up_video_ahead() {
  set_window_hints();
  VideoAhead outcome{true, SDL_InitSubSystem(SDL_INIT_VIDEO) == 0, {}};
  if (!outcome.ok) {
    outcome.fault = SDL_GetError();
  }
  // SDL keeps a thread's error text in storage it frees only for threads it made itself.
  SDL_TLSCleanup();
  {
    const std::lock_guard<std::mutex> held(ahead().lock);
    ahead().outcome = std::move(outcome);
    ahead().state = Ahead::State::ended;
  }
  ahead().ended.notify_all();
}

VideoAhead take_video_ahead() {
  std::unique_lock<std::mutex> held(ahead().lock);
  if (ahead().state == Ahead::State::none) {
    return {};
  }
  ahead().ended.wait(held, [] { return ahead().state == Ahead::State::ended; });
  ahead().state = Ahead::State::none;
  return std::move(ahead().outcome);
}

}  // namespace platform
