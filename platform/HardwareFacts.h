// The machine's hardware facts as the system reports them (read on Windows by
// platform/win/HardwareId.h); portable so that the rules built on them are tested everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::platform {

// CPUID leaf 1.
struct CpuSignature {
  std::uint32_t eax = 0;
  std::uint32_t edx = 0;
};

struct NetworkAdapter {
  std::string description;
  unsigned type = 0;
  std::vector<std::uint8_t> address;
};

}  // namespace qv::platform
