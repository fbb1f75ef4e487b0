#include "platform/NamedLock.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace qv::platform {
namespace {

// A flag under a plain mutex and condition variable rather than std::timed_mutex, whose
// timed wait the thread sanitizer cannot follow.
struct LockState {
  std::mutex mutex;
  std::condition_variable released;
  bool held = false;
};

// Stands in for the kernel's table of named objects: one state per name while any lock of
// that name exists.
std::shared_ptr<LockState> stateFor(const std::string& name) {
  static std::mutex tableMutex;
  static std::map<std::string, std::weak_ptr<LockState>> table;
  std::lock_guard<std::mutex> guard(tableMutex);
  std::shared_ptr<LockState> state = table[name].lock();
  if (!state) {
    state = std::make_shared<LockState>();
    table[name] = state;
  }
  return state;
}

}  // namespace

struct NamedLock::Impl {
  std::shared_ptr<LockState> state;
};

NamedLock::NamedLock(const char* name) : impl_(std::make_unique<Impl>()) {
  impl_->state = stateFor(name ? name : "");
}

NamedLock::~NamedLock() = default;

bool NamedLock::valid() const { return impl_->state != nullptr; }

void NamedLock::lock() {
  std::unique_lock<std::mutex> guard(impl_->state->mutex);
  impl_->state->released.wait(guard, [this] { return !impl_->state->held; });
  impl_->state->held = true;
}

bool NamedLock::tryLockFor(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> guard(impl_->state->mutex);
  if (!impl_->state->released.wait_for(guard, wait, [this] { return !impl_->state->held; })) return false;
  impl_->state->held = true;
  return true;
}

void NamedLock::unlock() {
  {
    std::lock_guard<std::mutex> guard(impl_->state->mutex);
    impl_->state->held = false;
  }
  impl_->state->released.notify_one();
}

}  // namespace qv::platform
