// An exclusive lock known by name. On Windows it is a named kernel mutex, so every process
// that opens the same name takes turns; natively every lock of the same name in the process
// shares one state, which is all the native tests and tools need.
#pragma once

#include <chrono>
#include <memory>

namespace qv::platform {

class NamedLock {
 public:
  explicit NamedLock(const char* name);
  ~NamedLock();
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;

  bool valid() const;
  void lock();
  // True when the lock was taken within `wait`.
  bool tryLockFor(std::chrono::milliseconds wait);
  // Only by the thread that holds it.
  void unlock();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::platform
