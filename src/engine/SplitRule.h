// Where an idle worker cuts into the range another worker is still fetching.
#pragma once

#include <cstdint>

namespace split_rule {

// A smaller share is not worth a request of its own.
constexpr int64_t kMinPiece = 64 * 1024;
constexpr int64_t kAlign = 4096;
// Cut points fall on page boundaries of the file.
constexpr int64_t alignUp(int64_t at) { return (at + kAlign - 1) / kAlign * kAlign; }
// A cut closes the busy worker's connection, and what the server has sent past the cut by
// then is lost. Only a range that would keep its worker busy this much longer is cut.
constexpr int64_t kMinLeftMs = 1000;
// A speed is judged after this long of receiving; before, the range is left alone.
constexpr int64_t kMeasureMs = 100;
// A request that has brought nothing for this long is stalled: half of it is given away.
constexpr int64_t kSilentMs = 2000;

// How the busy worker's request is doing.
struct Pace {
  int64_t bytes = 0;         // taken since its first byte
  int64_t receivingMs = -1;  // since its first byte; -1: none yet
  int64_t waitingMs = 0;     // since the request started
};

// What the idle worker's last request showed.
struct Helper {
  int64_t latencyMs = -1;    // from sending a request to its first byte; -1: not known
  double bytesPerMs = 0;     // its speed; 0: not known
  // A connection the download added to go faster, which has fetched nothing yet: taken to do
  // as well as the connection it relieves.
  bool fresh = false;
};

// The offset from which an idle worker takes over the bytes [from, end) a busy worker has
// still to fetch, or -1 when that is not worth it. Only a range that is stalled, or fetched
// at less than half the idle worker's speed, is cut: connections that go alike end alike. A
// fresh connection takes half of any range that would keep its worker busy long enough.
// While the new request gets going, the busy worker goes on at its pace; the cut is made so
// that both are expected to finish together.
inline int64_t cutAt(int64_t from, int64_t end, const Pace& pace, const Helper& helper) {
  const double left = static_cast<double>(end - from);
  const double latency = helper.latencyMs > 0 ? static_cast<double>(helper.latencyMs) : 0.0;
  double lead = 0;
  if (pace.receivingMs < 0) {
    if (pace.waitingMs < kSilentMs) return -1;
  } else if (pace.receivingMs < kMeasureMs) {
    return -1;
  } else if (pace.bytes > 0) {
    const double bytesPerMs = static_cast<double>(pace.bytes) / static_cast<double>(pace.receivingMs);
    if (!helper.fresh && bytesPerMs * 2 > helper.bytesPerMs) return -1;
    // Alone the busy worker needs left / speed more; shared, both end well before.
    if (left / bytesPerMs < latency + kMinLeftMs) return -1;
    lead = bytesPerMs * latency;
  }
  if (left - lead < 2.0 * static_cast<double>(kMinPiece)) return -1;
  const int64_t give = static_cast<int64_t>((left - lead) / 2);
  const int64_t at = alignUp(end - give);
  if (at <= from || end - at < kMinPiece) return -1;
  return at;
}

}  // namespace split_rule
