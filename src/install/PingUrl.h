// The system ping as a measurement of a download host.
#pragma once

#include <cstdint>
#include <string>

namespace FuntionImpl {

// The average reply time to host in ms; -1 when the ping cannot run, -2 without a reply (or
// for a host that is not a plain name, which never reaches the command). The system's ping
// program runs directly, its output read through a pipe (no file). It is ended after limitMs,
// or as soon as stopEvent (a HANDLE, may be null) is set; a ping ended by the stop gives -2.
int PingUrl(const std::string& host, uint32_t limitMs, void* stopEvent = nullptr);

}  // namespace FuntionImpl
