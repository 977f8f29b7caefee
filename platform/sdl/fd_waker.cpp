/*
 * Runs a helper thread that sleeps in poll and posts an SDL event when a watched descriptor
 * becomes ready. Callers and helper share the flags and the descriptor list under one mutex, and
 * changed_ signals both ways: work for the helper, and the end of a poll for disarm. An eventfd in
 * every poll lets another thread interrupt the endless wait.
 */
#include "platform/sdl/fd_waker.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {

FdWaker::FdWaker() : event_type_(SDL_RegisterEvents(1)), cancel_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (event_type_ == static_cast<Uint32>(-1) || cancel_fd_ < 0) {
    if (cancel_fd_ >= 0) {
      close(cancel_fd_);
    }
    // A throwing constructor never reaches the destructor, hence the close by hand above.
    throw std::runtime_error("the input wait could not be set up");
  }
  thread_ = std::thread([this] { run(); });
}

FdWaker::~FdWaker() {
  {
    const std::lock_guard lock(mutex_);
    quit_ = true;
    armed_ = false;
  }
  const std::uint64_t one = 1;
  (void)!write(cancel_fd_, &one, sizeof one);
  // The helper may be inside poll or waiting on changed_; the write ends the first, this the
  // second.
  changed_.notify_all();
  thread_.join();
  close(cancel_fd_);
}

void FdWaker::arm(std::span<const int> fds) {
  {
    const std::lock_guard lock(mutex_);
    fds_.assign(fds.begin(), fds.end());
    armed_ = true;
  }
  changed_.notify_all();
}

void FdWaker::disarm() {
  std::unique_lock lock(mutex_);
  armed_ = false;
  if (polling_) {
    const std::uint64_t one = 1;
    (void)!write(cancel_fd_, &one, sizeof one);
    changed_.wait(lock, [this] { return !polling_; });
  }
}

void FdWaker::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return armed_ || quit_; });
    if (quit_) {
      return;
    }
    std::vector<pollfd> watched;
    for (const int fd : fds_) {
      watched.push_back({fd, POLLIN, 0});
    }
    // Last in the list, so the loop over the results can leave it out.
    watched.push_back({cancel_fd_, POLLIN, 0});
    polling_ = true;
    lock.unlock();
    const int ready = poll(watched.data(), watched.size(), -1);
    std::uint64_t drained = 0;
    (void)!read(cancel_fd_, &drained, sizeof drained);
    lock.lock();
    polling_ = false;
    bool readable = false;
    for (std::size_t i = 0; ready > 0 && i + 1 < watched.size(); ++i) {
      readable = readable || (watched[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
    // disarm may have cleared armed_ while the lock was released; testing it again under the lock
    // stops a late event.
    if (readable && armed_) {
      SDL_Event wake{};
      wake.type = event_type_;
      SDL_PushEvent(&wake);
      armed_ = false;
    }
    changed_.notify_all();
  }
}

}  // namespace platform
