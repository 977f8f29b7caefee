// Generic base of the single-instance classes: the one T is created on first access under T's own lock,
// with the overridable `Init` hook run once on the new instance before it is published.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace Util {

template <class T>
class Singleton {
 public:
  Singleton(const Singleton&) = delete;
  Singleton& operator=(const Singleton&) = delete;

  /// The one T, created on first access. A failing construction leaves the instance absent.
  static T& Instance() {
    if (T* existing = _instance.load(std::memory_order_acquire); existing != nullptr) {
      return *existing;
    }
    std::lock_guard lock(_objLock);
    if (T* existing = _instance.load(std::memory_order_relaxed); existing != nullptr) {
      return *existing;
    }
    auto created = std::unique_ptr<T>(new T());
    created->Init();
    _instance.store(created.get(), std::memory_order_release);
    return *created.release();
  }

  /// Forgets the instance, so that the next `Instance` creates a new one.
  static void Depose() {
    std::lock_guard lock(_objLock);
    delete _instance.exchange(nullptr);
  }

 protected:
  Singleton() = default;
  virtual ~Singleton() = default;
  /// Runs once on each new instance before it is published.
  virtual void Init() {}

 private:
  static inline std::atomic<T*> _instance{nullptr};
  static inline std::mutex _objLock;
};

}  // namespace Util
