// How many connections a download uses: the rule's figures, and the controller driven through
// modelled links on a clock of its own (no network, no real time).
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "engine/ConnectionRule.h"

namespace {

TEST(ConnectionRule, ProbesGrowsJudgesAndBacksOff) {
  // Probe sizes: as many again, up to the cap.
  EXPECT_EQ(connection_rule::probeSize(10, 32), 10);
  EXPECT_EQ(connection_rule::probeSize(20, 32), 12);
  EXPECT_EQ(connection_rule::probeSize(32, 32), 0);
  EXPECT_EQ(connection_rule::probeSize(1, 32), 1);

  struct Rise {
    const char* name;
    double before, after;
    int count, added;
    bool rose;
  };
  const Rise rises[] = {
      {"each new one as good as the old", 1000, 2000, 10, 10, true},
      {"half as good: still worth it", 1000, 1500, 10, 10, true},
      {"less than half as good", 1000, 1490, 10, 10, false},
      {"the link was full", 1000, 1020, 10, 10, false},
      {"slower after", 1000, 900, 10, 5, false},
      {"nothing added", 1000, 2000, 10, 0, false},
  };
  for (const auto& r : rises) EXPECT_EQ(connection_rule::rateRose(r.before, r.after, r.count, r.added), r.rose) << r.name;

  struct Queue {
    const char* name;
    int64_t base, probe;
    bool growing;
  };
  const Queue queues[] = {
      {"the same round trip", 40000, 41000, false},
      {"a little jitter on loopback", 50, 1500, false},
      {"a quarter longer and more", 40000, 52001, true},
      {"a little longer", 40000, 51000, false},
      {"twice as long", 100000, 200000, true},
      {"first ones not measured", -1, 200000, false},
      {"new ones not measured", 40000, -1, false},
  };
  for (const auto& q : queues) EXPECT_EQ(connection_rule::queueGrowing(q.base, q.probe), q.growing) << q.name;

  EXPECT_EQ(connection_rule::afterBusy(10), 8);
  EXPECT_EQ(connection_rule::afterBusy(32), 24);
  EXPECT_EQ(connection_rule::afterBusy(3), 2);
  EXPECT_EQ(connection_rule::afterBusy(1), 1);
}

// A modelled download: the link gives `rate(n)` bytes per second to n fetching connections,
// new connections are made after one pass and bring bytes after two, on a 20-ms clock.
struct Link {
  std::function<double(int)> rate;
  int64_t baseRttUs = 40000;
  int64_t probeRttUs = 40000;
  int64_t size = int64_t{1} << 30;
  // The pass from which the server answers 429 or 503 (once), -1: never.
  int busyAt = -1;
};

struct Outcome {
  int finalTarget = 0;
  int peak = 0;
  int opened = 0;
  int kept = 0;
  int givenBack = 0;
  int queueGrowing = 0;
  int busy = 0;
};

Outcome run(const Link& link, int passes, int start = 10, int cap = 32) {
  ConnectionController c(start, cap);
  Outcome out;
  int64_t received = 0;
  int probe = 0;            // connections of the probe under way
  int connectedAt = -1;     // pass its connections were opened
  int usedAt = -1;          // pass they were given work
  int busy = 0;
  uint32_t now = 1000;
  for (int pass = 0; pass < passes && received < link.size; ++pass, now += 20) {
    const int fetching = std::min(c.target(), 64);
    received += static_cast<int64_t>(link.rate(fetching) * 0.02);
    if (pass == link.busyAt) ++busy;
    ConnectionController::Observation o;
    o.now = now;
    o.received = received;
    o.busyAnswers = busy;
    o.baseRttUs = link.baseRttUs;
    o.remaining = link.size - received;
    if (probe > 0 && connectedAt >= 0 && pass > connectedAt) {
      o.probeConnected = probe;
      o.probeRttUs = link.probeRttUs;
    }
    if (probe > 0 && usedAt >= 0 && pass > usedAt + 1) o.probeStarted = probe;
    switch (c.update(o)) {
      case ConnectionController::Action::Open:
        probe = c.probeSize();
        connectedAt = pass;
        usedAt = -1;
        ++out.opened;
        break;
      case ConnectionController::Action::Use: usedAt = pass; break;
      case ConnectionController::Action::Drop: probe = 0; break;
      case ConnectionController::Action::None: break;
    }
    switch (c.takeVerdict()) {
      case ConnectionController::Verdict::Kept: ++out.kept; break;
      case ConnectionController::Verdict::GivenBack: ++out.givenBack; break;
      case ConnectionController::Verdict::QueueGrowing: ++out.queueGrowing; break;
      case ConnectionController::Verdict::Busy: ++out.busy; break;
      case ConnectionController::Verdict::None: break;
    }
    out.peak = std::max(out.peak, c.target());
  }
  out.finalTarget = c.target();
  return out;
}

TEST(ConnectionController, FollowsWhatTheLinkRewards) {
  const auto perConnection = [](int n) { return 250000.0 * n; };                    // a lossy path
  const auto filled = [](int) { return 12.0 * 1048576; };                           // one access link
  const auto capped = [](int n) { return std::min(250000.0 * n, 5.0 * 1048576); };  // fills at 21
  struct Case {
    const char* name;
    Link link;
    int passes;
    int finalTarget;
    int peak;
    int kept;
  };
  const Case cases[] = {
      {"each connection held to a small share: up to the cap", {perConnection}, 500, 32, 32, 2},
      {"one connection fills the link: stays at its start", {filled}, 500, 10, 20, 0},
      {"the link fills on the way: the step that paid is kept", {capped}, 500, 20, 32, 1},
      {"new handshakes wait in a queue: none is used", {perConnection, 40000, 90000}, 500, 10, 10, 0},
      {"too little left for a probe", {perConnection, 40000, 40000, 2 * 1048576}, 500, 10, 10, 0},
  };
  for (const auto& c : cases) {
    const Outcome o = run(c.link, c.passes);
    EXPECT_EQ(o.finalTarget, c.finalTarget) << c.name;
    EXPECT_EQ(o.peak, c.peak) << c.name;
    EXPECT_EQ(o.kept, c.kept) << c.name;
  }
  // A link that fills: every later probe is given back, never kept.
  const Outcome f = run({filled}, 1000);
  EXPECT_GE(f.givenBack, 2);
  EXPECT_EQ(f.finalTarget, 10);
  // Handshakes that wait: every probe is dropped before it takes work.
  const Outcome q = run({perConnection, 40000, 90000}, 1000);
  EXPECT_GE(q.queueGrowing, 2);
  EXPECT_EQ(q.peak, 10);
}

TEST(ConnectionController, BusyAnswersLowerTheCountForGood) {
  const auto perConnection = [](int n) { return 250000.0 * n; };
  struct Case {
    const char* name;
    int busyAt;
    int finalTarget;
  };
  const Case cases[] = {
      {"before the first byte", 0, 8},
      {"while the first ones settle", 10, 8},
      // Both probes (10, then 12 more) are kept by pass 70 or so: 32, less a quarter.
      {"after both probes paid", 120, 24},
  };
  for (const auto& c : cases) {
    Link link{perConnection};
    link.busyAt = c.busyAt;
    const Outcome o = run(link, 1000);
    EXPECT_EQ(o.busy, 1) << c.name;
    EXPECT_EQ(o.finalTarget, c.finalTarget) << c.name;
  }
}

}  // namespace
