#include "platform/WriteLock.h"

#include <windows.h>

#include "platform/win/UniqueHandle.h"

namespace qv::platform {

// Named, so that every download of every process writing with this name takes turns.
struct WriteLock::Impl {
  win::UniqueHandle mutex{CreateMutexW(nullptr, FALSE, L"mutex_for_downloadthread")};
};

WriteLock::WriteLock() : impl_(std::make_unique<Impl>()) {}
WriteLock::~WriteLock() = default;
bool WriteLock::valid() const { return static_cast<bool>(impl_->mutex); }

void WriteLock::lock() {
  // An abandoned mutex (its holder died) is still ours now.
  WaitForSingleObject(impl_->mutex.get(), INFINITE);
}

void WriteLock::unlock() { ReleaseMutex(impl_->mutex.get()); }

}  // namespace qv::platform
