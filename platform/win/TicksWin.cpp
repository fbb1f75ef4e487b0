#include "platform/Ticks.h"

#include <windows.h>

namespace qv::platform {

uint32_t tickCount() { return GetTickCount(); }

}  // namespace qv::platform
