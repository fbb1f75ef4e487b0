#include "platform/Socket.h"

#include <sys/socket.h>
#include <unistd.h>

namespace qv::platform {

bool readLowWaterSupported() { return true; }

bool setReadLowWater(curl_socket_t socket, int bytes) {
  return setsockopt(socket, SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof bytes) == 0;
}

int closeSocket(curl_socket_t socket) { return close(socket); }

}  // namespace qv::platform
