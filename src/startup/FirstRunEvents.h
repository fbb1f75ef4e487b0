// The first analytics events of a run, and the machine-wide marker that keeps the system's
// name and language a once-per-machine report.
#pragma once

#include <functional>
#include <string>

namespace startup {

// " 64bit" for a 64-bit process, or a 32-bit one under 64-bit Windows; else " 32bit".
std::string BitnessSuffix();

// category, action, label: queued, never sent on the caller's thread.
using QueueEvent = std::function<void(const std::string&, const std::string&, const std::string&)>;

// ("CrashRate","Start"), then ("PC","SysOS") and ("PC","SysLanguage") and the marker "GA_PC"
// only when the marker is absent or empty, then ("Download","1.Launch").
void SendStartEvents(const QueueEvent& queue);

}  // namespace startup
