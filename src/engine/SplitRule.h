// Where an idle worker cuts into the range another worker is still fetching.
#pragma once

#include <cstdint>

namespace split_rule {

// A smaller share is not worth a request of its own.
constexpr int64_t kMinPiece = 64 * 1024;
constexpr int64_t kAlign = 4096;
// A cut closes the busy worker's connection and wastes what is on its way to it: it must
// bring the end forward by at least this long.
constexpr int64_t kMinGainMs = 25;
// A speed is judged after this long of receiving; before, the range is left alone.
constexpr int64_t kMeasureMs = 50;
// A request that has brought nothing for this long is stalled: half of it is given away.
constexpr int64_t kSilentMs = 1000;

// How the busy worker's request is doing.
struct Pace {
  int64_t bytes = 0;         // taken since its first byte
  int64_t receivingMs = -1;  // since its first byte; -1: none yet
  int64_t waitingMs = 0;     // since the request started
};

// The offset from which an idle worker takes over the bytes [from, end) a busy worker has
// still to fetch, or -1 when that is not worth it. While the new request gets going
// (latencyMs), the busy worker goes on at its pace; the cut is made so that both are
// expected to finish together.
inline int64_t cutAt(int64_t from, int64_t end, const Pace& pace, int64_t latencyMs) {
  const double left = static_cast<double>(end - from);
  const double latency = latencyMs > 0 ? static_cast<double>(latencyMs) : 0.0;
  double lead = 0;
  if (pace.receivingMs < 0) {
    if (pace.waitingMs < kSilentMs) return -1;
  } else if (pace.receivingMs < kMeasureMs) {
    return -1;
  } else if (pace.bytes > 0) {
    const double bytesPerMs = static_cast<double>(pace.bytes) / static_cast<double>(pace.receivingMs);
    // Alone the busy worker needs left / speed; shared, both end (left / speed + latency) / 2.
    if (left / bytesPerMs < latency + 2 * kMinGainMs) return -1;
    lead = bytesPerMs * latency;
  }
  if (left - lead < 2.0 * static_cast<double>(kMinPiece)) return -1;
  const int64_t give = static_cast<int64_t>((left - lead) / 2);
  int64_t at = end - give;
  at = (at + kAlign - 1) / kAlign * kAlign;
  if (at <= from || end - at < kMinPiece) return -1;
  return at;
}

}  // namespace split_rule
