/*
 * Turns one stop request into a flag, a manual-reset event and calls to the registered hook
 * functions; hooks are added and removed under the same lock that request holds while running
 * them.
 */
#include "install/StopSignal.h"

StopSignal::StopSignal() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

void StopSignal::request() {
  std::lock_guard<std::mutex> lock(lock_);
  // A second request returns here, so the hooks run at most once.
  if (requested_.exchange(true)) return;
  if (event_) SetEvent(event_.get());
  for (auto& cut : hooks_) cut();
}

bool StopSignal::sleep(uint32_t ms) const {
  if (requested_.load()) return false;
  if (!event_) {
    Sleep(ms);
    return !requested_.load();
  }
  return WaitForSingleObject(event_.get(), ms) == WAIT_TIMEOUT;
}

StopSignal::Hook::Hook(StopSignal& signal, std::function<void()> cut) : signal_(signal) {
  std::lock_guard<std::mutex> lock(signal_.lock_);
  at_ = signal_.hooks_.insert(signal_.hooks_.end(), std::move(cut));
  if (signal_.requested_.load()) (*at_)();
}

StopSignal::Hook::~Hook() {
  std::lock_guard<std::mutex> lock(signal_.lock_);
  signal_.hooks_.erase(at_);
}
