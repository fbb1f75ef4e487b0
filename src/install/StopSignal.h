// A stop of the install run that reaches every wait of it: a flag for loops, an event for
// the waits on the system (the product installer, the ping), and hooks that cut what waits
// inside a library (a transfer, a download's workers).
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>

#include "platform/win/UniqueHandle.h"

class StopSignal {
 public:
  StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // From any thread; runs the registered hooks once.
  void request();
  bool requested() const { return requested_.load(); }
  // Manual-reset event, set by request(); for waits on several objects.
  HANDLE event() const { return event_.get(); }
  // Waits ms milliseconds unless a stop comes first; false when it did.
  bool sleep(uint32_t ms) const;

  // While a Hook lives, a stop calls its function (at once when the stop came earlier). The
  // function runs under the signal's lock: a Hook that ends waits for a running call.
  class Hook {
   public:
    Hook(StopSignal& signal, std::function<void()> cut);
    ~Hook();
    Hook(const Hook&) = delete;
    Hook& operator=(const Hook&) = delete;

   private:
    StopSignal& signal_;
    std::list<std::function<void()>>::iterator at_;
  };

 private:
  qv::platform::win::UniqueHandle event_;
  std::atomic<bool> requested_{false};
  std::mutex lock_;
  std::list<std::function<void()>> hooks_;
};
