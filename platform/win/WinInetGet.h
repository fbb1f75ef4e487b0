// One HTTP(S) GET over the system's internet service, as the reporting library makes it.
#pragma once

#include <string>

namespace qv::platform {

struct WinInetGetOptions {
  unsigned long connectTimeoutMs = 6000;
  unsigned long receiveTimeoutMs = 6000;
};

// Appends the body to `answer` (which is not emptied first). 0 on status 200 with the whole
// body read; -1 when the session or the URL cannot be opened, the status is not 200, or a read
// fails (what was read so far stays appended).
int WinInetGet(const std::string& url, std::string& answer, const WinInetGetOptions& options = {});

}  // namespace qv::platform
