// An exclusive lock whose wait gives up after a while, so that the waiter can see meanwhile
// that it should stop (a download's writes, the analytics queue). Built on a condition, which
// every thread checker understands (a timed mutex's wait is not seen by all).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qv::platform {

class TimedLock {
 public:
  void lock() {
    std::unique_lock<std::mutex> l(m_);
    free_.wait(l, [this] { return !held_; });
    held_ = true;
  }
  // True when the lock was taken within wait.
  bool try_lock_for(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> l(m_);
    if (!free_.wait_for(l, wait, [this] { return !held_; })) return false;
    held_ = true;
    return true;
  }
  void unlock() {
    {
      std::lock_guard<std::mutex> l(m_);
      held_ = false;
    }
    free_.notify_one();
  }

 private:
  std::mutex m_;
  std::condition_variable free_;
  bool held_ = false;
};

}  // namespace qv::platform
