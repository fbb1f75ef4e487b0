// The machine's hardware facts behind the analytics client id.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/HardwareFacts.h"

namespace qv::platform {

// CPUID leaf 1 (EAX, EDX).
std::optional<CpuSignature> ReadCpuSignature();

// Serial number of the volume that holds the system folder.
std::optional<std::uint32_t> SystemVolumeSerial();

// The network adapters in the order the system lists them; empty when the list cannot be had
// (the reason is printed to standard output).
std::vector<NetworkAdapter> ListNetworkAdapters();

}  // namespace qv::platform
