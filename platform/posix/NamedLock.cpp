#include "NamedLock.h"

#include <condition_variable>
#include <mutex>

namespace qvplatform {

// Native stand-in: the name only matters across processes, which the native tests never share.
// A flag under a plain mutex and condition variable rather than std::timed_mutex, whose timed
// wait the thread sanitizer cannot follow.
struct NamedLock::Impl {
  std::mutex mutex;
  std::condition_variable released;
  bool held = false;
};

NamedLock::NamedLock(const char*) : impl_(std::make_unique<Impl>()) {}
NamedLock::~NamedLock() = default;
bool NamedLock::valid() const { return impl_ != nullptr; }

bool NamedLock::tryLockFor(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  if (!impl_->released.wait_for(lock, wait, [this] { return !impl_->held; })) return false;
  impl_->held = true;
  return true;
}

void NamedLock::unlock() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->held = false;
  }
  impl_->released.notify_one();
}

}  // namespace qvplatform
