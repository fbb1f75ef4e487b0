/*
 * Checks three pure rules of an install run against tables of cases: whether a download left by an
 * earlier run is kept, how a duration in milliseconds is named as a ten-second bucket, and how
 * simulated progress climbs past ninety without reaching a hundred.
 */
#include "install/InstallRunRules.h"

#include <gtest/gtest.h>

#include <string>

using namespace installrules;

// Keep is expected only with no record at all while both installer and task file are present, or
// with a matching, non-embedded record while the installer is present; every other row, and each
// embedded one, expects Discard.
TEST(EarlierDownload, KeptForTheEngineUnlessARecordOrTheSourceSaysOtherwise) {
  using A = EarlierDownloadAction;
  const struct {
    const char* what;
    EarlierDownload found;  // record found, matches, embedded, installer, task file
    A expected;
  } cases[] = {
      {"interrupted download, no record yet", {false, false, false, true, true}, A::Keep},
      {"complete download with its record", {true, true, false, true, true}, A::Keep},
      {"matching record, task file gone", {true, true, false, true, false}, A::Keep},
      {"record of another version or digest", {true, false, false, true, true}, A::Discard},
      {"record that does not match, files gone", {true, false, false, false, false}, A::Discard},
      {"installer without a task file or record", {false, false, false, true, false}, A::Discard},
      {"task file without its installer", {false, false, false, false, true}, A::Discard},
      {"matching record, installer gone", {true, true, false, false, true}, A::Discard},
      {"nothing there", {false, false, false, false, false}, A::Discard},
      // The embedded record always downloads afresh.
      {"embedded record, interrupted download", {false, false, true, true, true}, A::Discard},
      {"embedded record, matching record", {true, true, true, true, true}, A::Discard},
  };
  for (const auto& c : cases) EXPECT_EQ(DecideEarlierDownload(c.found), c.expected) << c.what;
}

// Milliseconds are truncated to whole seconds and grouped in tens with an inclusive upper end:
// 10999 ms is 10 s, still [1~10s], while 11000 ms opens [11~20s]; under one second is 0s.
TEST(DurationBucket, WholeSecondsInTens) {
  const std::pair<uint32_t, const char*> cases[] = {
      {0, "0s"},          {400, "0s"},         {999, "0s"},         {1000, "[1~10s]"},
      {7000, "[1~10s]"},  {10000, "[1~10s]"},  {10999, "[1~10s]"}, {11000, "[11~20s]"}, {20000, "[11~20s]"},
      {25000, "[21~30s]"}, {600000, "[591~600s]"},
  };
  for (const auto& [ms, bucket] : cases) EXPECT_EQ(DurationBucket(ms), bucket) << ms;
}

TEST(SimulatedProgress, ClimbsToNineThenApproachesTen) {
  float f = 0;
  for (int i = 1; i <= 9; ++i) {
    f = NextSimulatedProgress(f);
    EXPECT_EQ(static_cast<int>(90 + f), 90 + i);
  }
  // After 300 more steps the value must still stay below ten, so the shown figure never reaches
  // 100.
  for (int i = 0; i < 300; ++i) f = NextSimulatedProgress(f);
  EXPECT_LT(f, 10.0f + 1e-3f);
  EXPECT_EQ(static_cast<int>(90.0 + f > 99.999 ? 99 : 90.0 + f), 99);
}

