// One HTTP(S) GET over the system's internet service, as the reporting library makes it.
#pragma once

#include <cstddef>
#include <string>

namespace qv::platform {

struct WinInetGetOptions {
  unsigned long connectTimeoutMs = 6000;
  unsigned long receiveTimeoutMs = 6000;
  // The answers are short texts; a server must not make us hold more than this.
  std::size_t maxBodyBytes = 1048576;
};

// WinInetGet's result for a body longer than maxBodyBytes.
constexpr int kWinInetBodyTooLarge = -2;

// Appends the body to `answer` (which is not emptied first). 0 on status 200 with the whole
// body read; -1 when the session or the URL cannot be opened, the status is not 200, or a read
// fails (what was read so far stays appended); kWinInetBodyTooLarge when the body is longer
// than options.maxBodyBytes (announced or read): nothing of it stays appended.
int WinInetGet(const std::string& url, std::string& answer, const WinInetGetOptions& options = {});

}  // namespace qv::platform
