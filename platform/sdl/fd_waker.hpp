// Lets a thread blocked in SDL_WaitEventTimeout wake up when file descriptors become readable (host
// channels, the automation socket): a helper thread polls them while armed and pushes an SDL event.
// Internal to the SDL backend.
#pragma once

#include <SDL.h>

#include <condition_variable>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace platform {

class FdWaker {
 public:
  /// Throws std::runtime_error when the helper cannot be set up.
  FdWaker();
  ~FdWaker();
  FdWaker(const FdWaker&) = delete;
  FdWaker& operator=(const FdWaker&) = delete;

  /// Starts watching `fds`: the first to become readable pushes one wake event and ends the watch.
  void arm(std::span<const int> fds);
  /// Ends the watch; when it returns, the helper pushes nothing more.
  void disarm();
  /// The SDL event type of the wake event.
  Uint32 event_type() const { return event_type_; }

 private:
  void run();

  Uint32 event_type_;
  int cancel_fd_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> fds_;
  bool armed_ = false;
  bool polling_ = false;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace platform
