#include "platform/Thread.h"

#include <process.h>
#include <windows.h>

#include "platform/win/UniqueHandle.h"

namespace qv::platform {

struct WakeEvent::Impl {
  win::UniqueHandle event{CreateEventW(nullptr, FALSE, FALSE, nullptr)};  // auto-reset
};

WakeEvent::WakeEvent() : impl_(std::make_unique<Impl>()) {}
WakeEvent::~WakeEvent() = default;
bool WakeEvent::valid() const { return static_cast<bool>(impl_->event); }
void WakeEvent::signal() { SetEvent(impl_->event.get()); }
void WakeEvent::wait() { WaitForSingleObject(impl_->event.get(), INFINITE); }
bool WakeEvent::waitFor(uint32_t ms) { return WaitForSingleObject(impl_->event.get(), ms) == WAIT_OBJECT_0; }

struct Thread::Impl {
  win::UniqueHandle handle;
  std::function<void()> body;

  static unsigned __stdcall entry(void* self) {
    static_cast<Impl*>(self)->body();
    return 0;
  }
};

Thread::Thread() : impl_(std::make_unique<Impl>()) {}
Thread::~Thread() { join(); }

bool Thread::start(std::function<void()> body) {
  if (impl_->handle) return false;
  impl_->body = std::move(body);
  const uintptr_t h = _beginthreadex(nullptr, 0, &Impl::entry, impl_.get(), 0, nullptr);
  if (h == 0) return false;
  impl_->handle = win::UniqueHandle(reinterpret_cast<HANDLE>(h));
  return true;
}

bool Thread::started() const { return static_cast<bool>(impl_->handle); }

void Thread::join() {
  if (!impl_->handle) return;
  WaitForSingleObject(impl_->handle.get(), INFINITE);
  impl_->handle.reset();
}

void sleepMs(uint32_t ms) { Sleep(ms); }

}  // namespace qv::platform
