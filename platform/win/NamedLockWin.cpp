#include "platform/NamedLock.h"

#include <windows.h>

#include "platform/win/UniqueHandle.h"

namespace qv::platform {

struct NamedLock::Impl {
  win::UniqueHandle mutex;
};

NamedLock::NamedLock(const char* name) : impl_(std::make_unique<Impl>()) {
  impl_->mutex = win::UniqueHandle(CreateMutexA(nullptr, FALSE, name));
}

NamedLock::~NamedLock() = default;

bool NamedLock::valid() const { return static_cast<bool>(impl_->mutex); }

void NamedLock::lock() {
  // An abandoned mutex (its holder died) is ours now; what it guards is written whole.
  if (impl_->mutex) WaitForSingleObject(impl_->mutex.get(), INFINITE);
}

bool NamedLock::tryLockFor(std::chrono::milliseconds wait) {
  if (!impl_->mutex) return false;
  const DWORD rc = WaitForSingleObject(impl_->mutex.get(), static_cast<DWORD>(wait.count()));
  return rc == WAIT_OBJECT_0 || rc == WAIT_ABANDONED;
}

void NamedLock::unlock() {
  if (impl_->mutex) ReleaseMutex(impl_->mutex.get());
}

}  // namespace qv::platform
