// One HTTP(S) GET over the system's internet service, as the reporting library makes it.
#pragma once

#include <cstddef>
#include <string>

namespace qv::platform {

struct WinInetGetOptions {
  unsigned long connectTimeoutMs = 6000;
  unsigned long receiveTimeoutMs = 6000;
  // The answer is given up once this long has passed since the request began (0: no
  // bound); a server that sends a byte now and then keeps the receive time-out from firing.
  // It holds for the whole request, its headers included: the caller waits for the request
  // (on a thread of its own) only this long.
  unsigned long totalTimeoutMs = 15000;
  // The answers are short texts; a server must not make us hold more than this.
  std::size_t maxBodyBytes = 1048576;
};

// WinInetGet's result for a body longer than maxBodyBytes.
constexpr int kWinInetBodyTooLarge = -2;
// WinInetGet's result when options.totalTimeoutMs passed first (nothing stays appended).
constexpr int kWinInetDeadline = -3;

// Appends the body to `answer` (which is not emptied first). 0 on status 200 with the whole
// body read; -1 when the session or the URL cannot be opened, the status is not 200, or a read
// fails (what was read so far stays appended); kWinInetBodyTooLarge when the body is longer
// than options.maxBodyBytes (announced or read): nothing of it stays appended;
// kWinInetDeadline when the answer was not complete by options.totalTimeoutMs (nothing of it
// stays appended).
int WinInetGet(const std::string& url, std::string& answer, const WinInetGetOptions& options = {});

}  // namespace qv::platform
