// Settings and shared signals of one download's HTTP transfers.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/Ticks.h"

struct TransferOptions {
  std::string caFile;  // extra trusted certificates (PEM); empty: the system's store
};

// Written by the workers and the driver of one download, read by all of them.
struct TransferSignals {
  // Ends running requests early: the download is being stopped.
  std::atomic<bool> abort{false};
  // A server answered a range request with the whole file or another range.
  std::atomic<bool> rangeRefused{false};

  // No new request before this tick (a server asked us to wait, Retry-After).
  void pauseFor(uint32_t ms) {
    const uint32_t now = qv::platform::tickCount();
    const uint32_t until = now + ms;
    uint32_t cur = resumeTick_.load();
    do {
      // A running pause that lasts longer stays.
      if (paused_.load() && qv::platform::tickBefore(now, cur) && !qv::platform::tickBefore(cur, until)) return;
    } while (!resumeTick_.compare_exchange_weak(cur, until));
    paused_ = true;
  }
  bool pausedAt(uint32_t now) const { return paused_.load() && qv::platform::tickBefore(now, resumeTick_.load()); }

 private:
  std::atomic<uint32_t> resumeTick_{0};
  std::atomic<bool> paused_{false};
};
