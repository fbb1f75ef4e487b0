// When a failed download is tried again, and how long an unattended run waits first. A
// retry calls the download again: it resumes from the bytes on disk and its task file.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/DownloadFailure.h"

namespace installrules {

// Waits of an unattended run before its retries: three, growing, about a minute in all.
inline const std::vector<std::uint32_t> kUnattendedRetryWaitsMs{5000, 15000, 40000};

enum class RetryWay {
  None,         // a retry cannot cure it (the disk, the certificate, the file itself)
  SameAddress,  // the network or the host: the same address again
  NextAddress,  // the address itself answered with an error: the next candidate, if any
};

// How a download that ended with `result` (CDownLoadImpl's results) and, for -1, `failure`
// may be tried again. Only the failures whose box is a network one (no connection to the
// server, the network down, the download interrupted) are offered a retry.
RetryWay RetryWayFor(int result, DownloadFailure failure);

// The wait before retry number retriesMade + 1 of an unattended run; none once the waits
// are spent.
std::optional<std::uint32_t> WaitBeforeRetry(const std::vector<std::uint32_t>& waitsMs, int retriesMade);

}  // namespace installrules
