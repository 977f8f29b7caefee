// Generic base of the single-instance classes: the one T is created on first access under T's own lock,
// with the overridable `Init` hook run once on the new instance before it is published.
#pragma once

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
    if (T* existing = _instance.get(); existing != nullptr) {
      return *existing;
    }
    std::lock_guard lock(_objLock);
    if (!_instance) {
      auto created = std::unique_ptr<T>(new T());
      created->Init();
      _instance = std::move(created);
    }
    return *_instance;
  }

  /// Forgets the instance, so that the next `Instance` creates a new one.
  static void Depose() {
    std::lock_guard lock(_objLock);
    _instance.reset();
  }

 protected:
  Singleton() = default;
  virtual ~Singleton() = default;
  /// Runs once on each new instance before it is published.
  virtual void Init() {}

 private:
  friend std::default_delete<T>;
  static inline std::unique_ptr<T> _instance;
  static inline std::mutex _objLock;
};

}  // namespace Util
