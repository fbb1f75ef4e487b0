#include "platform/Socket.h"

#include <algorithm>

#include <sys/socket.h>
#include <unistd.h>

namespace qv::platform {

bool readLowWaterSupported() { return true; }

bool setReadLowWater(curl_socket_t socket, int bytes) {
  // Linux clamps the receive window to a mark whose buffer would not fit the socket's receive
  // buffer. Early in a connection (a small buffer, a window still growing in slow start) that
  // would slow the transfer down, so the mark stays well inside the buffer as it is now.
  int buffer = 0;
  socklen_t size = sizeof buffer;
  if (bytes > 1 && getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &buffer, &size) == 0)
    bytes = std::max(1, std::min(bytes, buffer / 16));
  return setsockopt(socket, SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof bytes) == 0;
}

int closeSocket(curl_socket_t socket) { return close(socket); }

}  // namespace qv::platform
