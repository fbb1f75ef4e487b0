#include "platform/Connection.h"

namespace qv::platform {

bool isConnected() { return true; }

}  // namespace qv::platform
