#include "install/DownloadRetry.h"

#include "engine/DownLoadImpl.h"

namespace installrules {

RetryWay RetryWayFor(int result, DownloadFailure failure) {
  if (result == CDownLoadImpl::kNoConnection || result == CDownLoadImpl::kStalled) return RetryWay::SameAddress;
  if (result != CDownLoadImpl::kFailed) return RetryWay::None;
  switch (failure) {
    case DownloadFailure::NoLength:    // nothing answered: the host or the way to it is down
    case DownloadFailure::Incomplete:  // the transfers ended with bytes missing
      return RetryWay::SameAddress;
    case DownloadFailure::ErrorStatus:
      return RetryWay::NextAddress;
    default:
      return RetryWay::None;
  }
}

std::optional<std::uint32_t> WaitBeforeRetry(const std::vector<std::uint32_t>& waitsMs, int retriesMade) {
  if (retriesMade < 0 || static_cast<std::size_t>(retriesMade) >= waitsMs.size()) return std::nullopt;
  return waitsMs[static_cast<std::size_t>(retriesMade)];
}

}  // namespace installrules
