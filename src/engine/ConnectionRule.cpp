#include "engine/ConnectionRule.h"

#include <algorithm>

#include "platform/Ticks.h"

namespace {
// Made connections have this long to bring their first byte before a probe is judged anyway.
constexpr uint32_t kStartLimitMs = 3000;
// A connection not made within this long counts as not made.
constexpr uint32_t kConnectLimitMs = 3000;
// After a probe that did not pay, the next waits this long, doubling up to the last.
constexpr uint32_t kRestFirstMs = 2000;
constexpr uint32_t kRestMaxMs = 16000;
// The last window's rate against the best of the last three: at least this share is steady.
constexpr double kSteady = 0.85;
// Samples older than this are of no use to any window.
constexpr uint32_t kKeepMs = 8000;
}  // namespace

uint32_t ConnectionController::windowMs(int64_t baseRttUs) {
  const int64_t rttMs = baseRttUs < 0 ? 0 : baseRttUs / 1000;
  return static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(300, 5 * rttMs), 2000));
}

double ConnectionController::rateBetween(uint32_t now, uint32_t olderMs, uint32_t newerMs) const {
  // The newest sample at least olderMs old starts the span, the newest at least newerMs old
  // ends it.
  const std::pair<uint32_t, int64_t>* from = nullptr;
  const std::pair<uint32_t, int64_t>* to = nullptr;
  for (auto it = samples_.rbegin(); it != samples_.rend(); ++it) {
    const uint32_t age = qv::platform::tickDiff(now, it->first);
    if (!to && age >= newerMs) to = &*it;
    if (age >= olderMs) {
      from = &*it;
      break;
    }
  }
  if (!from || !to) return -1;
  const uint32_t span = qv::platform::tickDiff(to->first, from->first);
  if (span == 0 || span > 2 * (olderMs - newerMs)) return -1;
  return static_cast<double>(to->second - from->second) * 1000.0 / span;
}

double ConnectionController::bestRecentRate(uint32_t now, uint32_t ms) const {
  double best = -1;
  for (uint32_t k = 0; k < 3; ++k) best = std::max(best, rateBetween(now, (k + 1) * ms, k * ms));
  return best;
}

ConnectionController::Action ConnectionController::update(const Observation& o) {
  using qv::platform::tickDiff;
  samples_.emplace_back(o.now, o.received);
  while (samples_.size() > 2 && tickDiff(o.now, samples_[1].first) >= kKeepMs) samples_.pop_front();

  const uint32_t window = windowMs(o.baseRttUs);
  auto rest = [&] {
    restMs_ = restMs_ == 0 ? kRestFirstMs : std::min(restMs_ * 2, kRestMaxMs);
    phase_ = Phase::Resting;
    phaseStart_ = o.now;
    probe_ = 0;
  };
  auto startProbe = [&] {
    // What is missing must keep the connections busy for the probe and a while after it.
    const double rate = rateBetween(o.now, window, 0);
    if (rate <= 0 || static_cast<double>(o.remaining) * 1000.0 / rate < 2.0 * window + 500.0)
      return Action::None;  // looked at again on the next pass
    // A rate still falling (the first round trips' burst on a lossy path, a pause of this
    // machine) is no measure to compare with: the probe waits until it holds.
    if (rate < kSteady * bestRecentRate(o.now, window)) return Action::None;
    before_ = rate;
    probe_ = connection_rule::probeSize(target_, cap_);
    if (probe_ == 0) {
      phase_ = Phase::Done;
      return Action::None;
    }
    phase_ = Phase::Connecting;
    phaseStart_ = o.now;
    return Action::Open;
  };

  if (o.busyAnswers > busySeen_) {
    // The server asks for fewer requests: fewer connections from now on, and never more again.
    busySeen_ = o.busyAnswers;
    verdict_ = Verdict::Busy;
    Action a = Action::None;
    if (phase_ == Phase::Connecting) a = Action::Drop;
    if (phase_ == Phase::Trying) target_ -= probe_;
    target_ = connection_rule::afterBusy(target_);
    cap_ = target_;
    probe_ = 0;
    phase_ = Phase::Done;
    return a;
  }
  if (!begun_) {
    // The clock starts with the first byte: set-up and the first round trips are no rate.
    if (o.received <= 0) return Action::None;
    begun_ = true;
    phaseStart_ = o.now;
  }
  const uint32_t since = tickDiff(o.now, phaseStart_);

  switch (phase_) {
    case Phase::Settling:
      if (since >= 2 * window && rateBetween(o.now, window, 0) >= 0) return startProbe();
      return Action::None;
    case Phase::Connecting: {
      if (o.probeConnected < probe_ && since < kConnectLimitMs) return Action::None;
      if (o.probeConnected == 0 || connection_rule::queueGrowing(o.baseRttUs, o.probeRttUs)) {
        verdict_ = Verdict::QueueGrowing;
        rest();
        return Action::Drop;
      }
      // The rate when the probe began or now, whichever is higher: a pause of this machine
      // while the connections were made must not make them look as if they paid.
      before_ = std::max(before_, rateBetween(o.now, window, 0));
      if (before_ < 0) before_ = 0;
      target_ += probe_;
      phase_ = Phase::Trying;
      phaseStart_ = o.now;
      measuring_ = false;
      return Action::Use;
    }
    case Phase::Trying: {
      if (!measuring_) {
        if (o.probeStarted < probe_ && since < kStartLimitMs) return Action::None;
        measuring_ = true;
        measureFrom_ = o.now;
        return Action::None;
      }
      if (tickDiff(o.now, measureFrom_) < window) return Action::None;
      const double after = rateBetween(o.now, window, 0);
      lastBefore_ = before_;
      lastAfter_ = after;
      if (connection_rule::rateRose(before_, after, target_ - probe_, probe_)) {
        verdict_ = Verdict::Kept;
        // Straight on to the next probe, as soon as there is work enough for one.
        phase_ = Phase::Resting;
        phaseStart_ = o.now;
        restMs_ = 0;
        probe_ = 0;
        return startProbe();
      }
      // Not worth it: the probe's connections finish what they hold and take nothing more.
      target_ -= probe_;
      verdict_ = Verdict::GivenBack;
      rest();
      return Action::None;
    }
    case Phase::Resting:
      if (since >= restMs_) return startProbe();
      return Action::None;
    case Phase::Done:
      return Action::None;
  }
  return Action::None;
}
