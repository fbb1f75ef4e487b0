// An exclusive lock known to the system by name, taken with a bounded wait. On Windows it is a
// named mutex object; elsewhere (native tests) a process-local timed mutex.
#pragma once

#include <chrono>
#include <memory>

namespace qvplatform {

class NamedLock {
 public:
  explicit NamedLock(const char* name);
  ~NamedLock();
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;

  bool valid() const;
  // True when the lock was taken within `wait`; the caller then must unlock() on the same thread.
  bool tryLockFor(std::chrono::milliseconds wait);
  void unlock();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qvplatform
