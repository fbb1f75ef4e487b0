#include "NamedLock.h"

#include <windows.h>

#include <string>

namespace qvplatform {

struct NamedLock::Impl {
  HANDLE mutex = nullptr;
  ~Impl() {
    if (mutex) CloseHandle(mutex);
  }
};

NamedLock::NamedLock(const char* name) : impl_(std::make_unique<Impl>()) {
  impl_->mutex = CreateMutexA(nullptr, FALSE, name);
}

NamedLock::~NamedLock() = default;

bool NamedLock::valid() const { return impl_->mutex != nullptr; }

bool NamedLock::tryLockFor(std::chrono::milliseconds wait) {
  if (!impl_->mutex) return false;
  const DWORD rc = WaitForSingleObject(impl_->mutex, static_cast<DWORD>(wait.count()));
  // An abandoned mutex is ours now; the queue it guards holds whole records only.
  return rc == WAIT_OBJECT_0 || rc == WAIT_ABANDONED;
}

void NamedLock::unlock() {
  if (impl_->mutex) ReleaseMutex(impl_->mutex);
}

}  // namespace qvplatform
