// Socket settings libcurl has no option for.
#pragma once

#include <curl/curl.h>

namespace qv::platform {

// Whether a socket can be told to report data only once a given amount has arrived.
bool readLowWaterSupported();
// A wait for data on socket ends once `bytes` have arrived (or the connection ends, or the
// peer's window runs short), not at every packet; 1 is the default. The system may keep it
// lower than asked, never higher. False when not set.
bool setReadLowWater(curl_socket_t socket, int bytes);
// Closes a socket libcurl opened (for a close callback).
int closeSocket(curl_socket_t socket);

}  // namespace qv::platform
