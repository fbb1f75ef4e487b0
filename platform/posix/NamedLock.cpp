#include "NamedLock.h"

#include <mutex>

namespace qvplatform {

// Native stand-in: the name only matters across processes, which the native tests never share.
struct NamedLock::Impl {
  std::timed_mutex mutex;
};

NamedLock::NamedLock(const char*) : impl_(std::make_unique<Impl>()) {}
NamedLock::~NamedLock() = default;
bool NamedLock::valid() const { return impl_ != nullptr; }
bool NamedLock::tryLockFor(std::chrono::milliseconds wait) { return impl_->mutex.try_lock_for(wait); }
void NamedLock::unlock() { impl_->mutex.unlock(); }

}  // namespace qvplatform
