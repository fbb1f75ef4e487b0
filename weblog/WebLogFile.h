// The reporting library's own log: ".log" in a folder "Logs" beside the executable. The
// folder is not created; without it nothing is written.
#pragma once

namespace weblog {

// Appends "[year/month/day-hour:minute:second] " and the formatted message (which carries its
// own line end).
void WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace weblog
