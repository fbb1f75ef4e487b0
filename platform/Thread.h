// Threads and wake events of the download engine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace qv::platform {

// Auto-reset event: one signal releases one wait; a signal with no waiter stays set.
class WakeEvent {
 public:
  WakeEvent();
  ~WakeEvent();
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;

  bool valid() const;
  void signal();
  void wait();
  // True when signalled within ms milliseconds.
  bool waitFor(uint32_t ms);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One operating-system thread running body once. join() waits for it to end.
class Thread {
 public:
  Thread();
  ~Thread();  // joins a thread still running
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  bool start(std::function<void()> body);
  bool started() const;
  void join();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

void sleepMs(uint32_t ms);

}  // namespace qv::platform
