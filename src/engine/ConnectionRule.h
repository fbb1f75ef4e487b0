// How many connections a download keeps: it starts with a few and adds more only while each
// addition clearly raises the total rate without filling a queue on the way. Plain functions
// of measured figures, and the controller that applies them over time (ticks given by the
// caller), so that both can be checked without a network.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>

namespace connection_rule {

constexpr int kStart = 10;
// Per host: more would look like an attack to most servers.
constexpr int kMaxPerHost = 32;

// Connections one probe adds to count (0 at the cap): as many again, so that a link where
// each connection gets a small share is reached in two steps from the start.
inline int probeSize(int count, int cap) {
  const int room = cap - count;
  if (room <= 0) return 0;
  const int want = count > 1 ? count : 1;
  return want < room ? want : room;
}

// The round trip of the new connections' handshakes against that of the first ones (both in
// microseconds, -1 unknown): handshakes that wait a quarter longer and more wait behind our
// own bytes in a queue the link cannot empty, and more connections would only lengthen it.
inline bool queueGrowing(int64_t baseRttUs, int64_t probeRttUs) {
  if (baseRttUs < 0 || probeRttUs < 0) return false;
  return probeRttUs > baseRttUs + baseRttUs / 4 + 2000;
}

// Whether added connections paid: the total must have grown by at least half of what they
// would bring if each did as well as the ones before.
inline bool rateRose(double before, double after, int count, int added) {
  if (count <= 0 || added <= 0) return false;
  return after >= before * (1.0 + 0.5 * static_cast<double>(added) / static_cast<double>(count));
}

// After a busy answer (429, 503): a quarter fewer, at least one less, never none.
inline int afterBusy(int count) {
  const int less = count / 4 > 1 ? count / 4 : 1;
  return count - less > 1 ? count - less : 1;
}

}  // namespace connection_rule

// Decides, pass by pass, how many connections the download's requests may use, from the
// bytes received so far and what the probes showed. The caller opens the connections it is
// told to and reports when they are made and when they bring bytes.
class ConnectionController {
 public:
  enum class Phase { Settling, Connecting, Trying, Resting, Done };

  // What the caller does after a pass.
  enum class Action {
    None,
    Open,       // open probeSize() new connections (connect only, no request yet)
    Use,        // the probe's connections may take work: target() grew by them
    Drop,       // the probe's connections take no work (they stay idle)
  };

  struct Observation {
    uint32_t now = 0;
    int64_t received = 0;     // body bytes received since the start
    // 429 and 503 answers since the start, each to a request sent after the last lowering.
    int busyAnswers = 0;
    int64_t baseRttUs = -1;   // the first connections' handshakes, the fastest of them
    // The probe's connections: how many are made (or failed), their fastest handshake, and
    // how many have brought a first byte since they were given work.
    int probeConnected = 0;
    int64_t probeRttUs = -1;
    int probeStarted = 0;
    // Bytes still missing: a probe needs them to last a few windows at the present rate.
    int64_t remaining = 0;
  };

  // What the last judgement of a probe found; read once by takeVerdict().
  enum class Verdict { None, Kept, GivenBack, QueueGrowing, Busy };

  ConnectionController(int start, int cap) : target_(start), cap_(cap < start ? start : cap) {}

  int target() const { return target_; }
  // A new cap before the first probe (the download learnt how many hosts serve it).
  void setCap(int cap) { cap_ = cap < target_ ? target_ : cap; }
  // The target less the connections of a probe not judged yet.
  int kept() const { return phase_ == Phase::Trying ? target_ - probe_ : target_; }
  int cap() const { return cap_; }
  Phase phase() const { return phase_; }
  int probeSize() const { return probe_; }
  // The rates the last judgement compared (bytes per second).
  double lastBefore() const { return lastBefore_; }
  double lastAfter() const { return lastAfter_; }

  Action update(const Observation& o);
  Verdict takeVerdict() {
    const Verdict v = verdict_;
    verdict_ = Verdict::None;
    return v;
  }

  // How long the rate is measured before and after a probe, and how long the first
  // connections run before the first probe; grows with the round trip.
  static uint32_t windowMs(int64_t baseRttUs);

 private:
  // Bytes per second between olderMs and newerMs ago; -1 when the samples do not cover it.
  double rateBetween(uint32_t now, uint32_t olderMs, uint32_t newerMs) const;
  // The highest rate of the last three windows of ms milliseconds.
  double bestRecentRate(uint32_t now, uint32_t ms) const;

  Verdict verdict_ = Verdict::None;
  int target_;
  int cap_;
  Phase phase_ = Phase::Settling;
  bool begun_ = false;
  uint32_t phaseStart_ = 0;
  uint32_t measureFrom_ = 0;
  bool measuring_ = false;
  int probe_ = 0;
  int busySeen_ = 0;
  uint32_t restMs_ = 0;
  double before_ = 0;
  double lastBefore_ = 0;
  double lastAfter_ = 0;
  std::deque<std::pair<uint32_t, int64_t>> samples_;
};
