/*
 * Tests the retry rules for a failed download. RetryWayFor maps the engine's result code and the
 * failure kind to one of three choices: try the same address again, move to the next address, or
 * not retry. WaitBeforeRetry picks the wait before a given retry from a list such as
 * kUnattendedRetryWaitsMs.
 */
#include <gtest/gtest.h>

#include "engine/DownLoadImpl.h"
#include "install/DownloadRetry.h"

using namespace installrules;

// Only kFailed is split by failure kind. The other result codes decide alone: no connection and a
// stall are retried at the same address, while a too-many-requests answer and a completed download
// get no retry here.
TEST(DownloadRetry, OnlyTheNetworksFailuresAreTriedAgain) {
  struct Case {
    int result;
    DownloadFailure failure;
    RetryWay way;
  };
  const Case cases[] = {
      {CDownLoadImpl::kNoConnection, DownloadFailure::None, RetryWay::SameAddress},
      {CDownLoadImpl::kStalled, DownloadFailure::None, RetryWay::SameAddress},
      {CDownLoadImpl::kFailed, DownloadFailure::NoLength, RetryWay::SameAddress},
      {CDownLoadImpl::kFailed, DownloadFailure::Incomplete, RetryWay::SameAddress},
      {CDownLoadImpl::kFailed, DownloadFailure::ErrorStatus, RetryWay::NextAddress},
      // What waiting cannot mend: the disk, the certificate, the file itself, a stop.
      {CDownLoadImpl::kFailed, DownloadFailure::DiskFull, RetryWay::None},
      {CDownLoadImpl::kFailed, DownloadFailure::WriteError, RetryWay::None},
      {CDownLoadImpl::kFailed, DownloadFailure::CertificateUntrusted, RetryWay::None},
      {CDownLoadImpl::kFailed, DownloadFailure::FileChanged, RetryWay::None},
      {CDownLoadImpl::kFailed, DownloadFailure::EmptyFile, RetryWay::None},
      {CDownLoadImpl::kFailed, DownloadFailure::Stopped, RetryWay::None},
      {CDownLoadImpl::kTooManyRequests, DownloadFailure::None, RetryWay::None},
      {CDownLoadImpl::kComplete, DownloadFailure::None, RetryWay::None},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RetryWayFor(c.result, c.failure), c.way) << c.result << " " << describe(c.failure);
}

// The unattended list holds three waits, each longer than the one before, adding up to between 45
// and 90 seconds. An index past the list's end, a negative index or an empty list gives no wait.
TEST(DownloadRetry, UnattendedWaitsGrowAndEnd) {
  EXPECT_EQ(kUnattendedRetryWaitsMs.size(), 3u);
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < kUnattendedRetryWaitsMs.size(); ++i) {
    sum += kUnattendedRetryWaitsMs[i];
    if (i > 0) {
      EXPECT_GT(kUnattendedRetryWaitsMs[i], kUnattendedRetryWaitsMs[i - 1]);
    }
  }
  EXPECT_GE(sum, 45000u);
  EXPECT_LE(sum, 90000u);
  const std::vector<std::uint32_t> waits{10, 20};
  EXPECT_EQ(WaitBeforeRetry(waits, 0), 10u);
  EXPECT_EQ(WaitBeforeRetry(waits, 1), 20u);
  EXPECT_EQ(WaitBeforeRetry(waits, 2), std::nullopt);
  EXPECT_EQ(WaitBeforeRetry(waits, -1), std::nullopt);
  EXPECT_EQ(WaitBeforeRetry({}, 0), std::nullopt);
}
