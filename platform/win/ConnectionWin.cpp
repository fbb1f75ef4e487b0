#include "platform/Connection.h"

#include <windows.h>
#include <wininet.h>

namespace qv::platform {

bool isConnected() {
  DWORD flags = 0;
  return InternetGetConnectedState(&flags, 0) != FALSE;
}

}  // namespace qv::platform
