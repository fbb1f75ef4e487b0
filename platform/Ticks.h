// 32-bit millisecond tick counts; differences are taken modulo 2^32 so a wrap is harmless.
#pragma once

#include <cstdint>

namespace qv::platform {

uint32_t tickCount();

inline uint32_t tickDiff(uint32_t later, uint32_t earlier) { return later - earlier; }

// Whether `deadline` still lies ahead of `now` (valid for distances below 2^31 ms).
inline bool tickBefore(uint32_t now, uint32_t deadline) {
  return static_cast<int32_t>(deadline - now) > 0;
}

}  // namespace qv::platform
