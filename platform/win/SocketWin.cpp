#include "platform/Socket.h"

#include <winsock2.h>

namespace qv::platform {

// Winsock accepts no receive low-water mark.
bool readLowWaterSupported() { return false; }

bool setReadLowWater(curl_socket_t, int) { return false; }

int closeSocket(curl_socket_t socket) { return closesocket(socket); }

}  // namespace qv::platform
