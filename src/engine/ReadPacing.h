// How many bytes of a segment answer a worker lets arrive before it reads them. Waking for
// every packet costs a poll and a read each time: on a connection paced by the server that is
// a system call pair per few KiB. The mark follows the answer's own pace, so a read waits
// about kWakeEveryMs, and never asks for more than the answer still has to bring: its last
// bytes wake the reader as soon as they are in.
#pragma once

#include <algorithm>
#include <cstdint>

namespace read_pacing {

constexpr int64_t kMaxBytes = 64 * 1024;
// What the socket still brings may be less than the body still missing: a TLS library reads
// ahead (up to 64 KiB here) and holds part of a record. The last bytes of an answer (this
// many) wake the reader as they come.
constexpr int64_t kTailBytes = 96 * 1024;
constexpr int64_t kWakeEveryMs = 20;
// Nothing new for this long: the pace is not known any more, every byte wakes the reader.
constexpr int64_t kQuietMs = 100;

// The low-water mark while `arrived` of an answer's `total` body bytes are in (total <= 0: the
// length is not known); `measuredBytes` of them came in the `measuredMs` since the first ones,
// the last `sinceLastMs` ago. 1 means every byte.
inline int lowWater(int64_t total, int64_t arrived, int64_t measuredBytes, int64_t measuredMs, int64_t sinceLastMs) {
  if (total <= 0 || arrived >= total || measuredMs <= 0 || measuredBytes <= 0 || sinceLastMs >= kQuietMs) return 1;
  const int64_t atPace = measuredBytes * kWakeEveryMs / measuredMs;
  const int64_t want = std::min({kMaxBytes, total - arrived - kTailBytes, atPace});
  // Powers of two: the mark changes (a system call) a few times per answer, not at every read.
  int64_t mark = 1;
  while (mark * 2 <= want) mark *= 2;
  return static_cast<int>(mark);
}

}  // namespace read_pacing
