#include "platform/Thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qv::platform {

struct WakeEvent::Impl {
  std::mutex m;
  std::condition_variable cv;
  bool set = false;
};

WakeEvent::WakeEvent() : impl_(std::make_unique<Impl>()) {}
WakeEvent::~WakeEvent() = default;
bool WakeEvent::valid() const { return impl_ != nullptr; }

void WakeEvent::signal() {
  {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->set = true;
  }
  impl_->cv.notify_one();
}

void WakeEvent::wait() {
  std::unique_lock<std::mutex> lock(impl_->m);
  impl_->cv.wait(lock, [this] { return impl_->set; });
  impl_->set = false;
}

bool WakeEvent::waitFor(uint32_t ms) {
  std::unique_lock<std::mutex> lock(impl_->m);
  if (!impl_->cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return impl_->set; }))
    return false;
  impl_->set = false;
  return true;
}

struct Thread::Impl {
  std::thread t;
};

Thread::Thread() : impl_(std::make_unique<Impl>()) {}
Thread::~Thread() { join(); }

bool Thread::start(std::function<void()> body) {
  if (impl_->t.joinable()) return false;
  try {
    impl_->t = std::thread(std::move(body));
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

bool Thread::started() const { return impl_->t.joinable(); }

void Thread::join() {
  if (impl_->t.joinable()) impl_->t.join();
}

void sleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace qv::platform
