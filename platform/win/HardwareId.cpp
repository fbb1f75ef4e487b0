#include "platform/win/HardwareId.h"

// winsock2 before windows.h keeps the IP helper headers and libcurl's in agreement.
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cpuid.h>

#include <cstdio>
#include <new>

namespace qv::platform {

std::optional<CpuSignature> ReadCpuSignature() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return std::nullopt;
  return CpuSignature{eax, edx};
}

std::optional<std::uint32_t> SystemVolumeSerial() {
  char system[MAX_PATH + 1] = {};
  const UINT n = GetSystemDirectoryA(system, MAX_PATH);
  if (n < 3 || n > MAX_PATH) return std::nullopt;
  const char root[4] = {system[0], system[1], system[2], '\0'};
  DWORD serial = 0;
  if (!GetVolumeInformationA(root, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) return std::nullopt;
  return serial;
}

std::vector<NetworkAdapter> ListNetworkAdapters() {
  std::vector<NetworkAdapter> adapters;
  ULONG size = 648;  // room for one adapter; the system says how much more it needs
  std::vector<unsigned char> buffer;
  DWORD rc = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 2 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
    try {
      buffer.assign(size, 0);
    } catch (const std::bad_alloc&) {
      std::printf("Error allocating memory needed to call GetAdaptersinfo\n");
      return adapters;
    }
    rc = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
  }
  if (rc != NO_ERROR) {
    std::printf("GetAdaptersInfo failed with error: %d\n", static_cast<int>(rc));
    return adapters;
  }
  for (auto* a = reinterpret_cast<const IP_ADAPTER_INFO*>(buffer.data()); a; a = a->Next) {
    NetworkAdapter adapter;
    adapter.description = a->Description;
    adapter.type = a->Type;
    const UINT length = a->AddressLength <= MAX_ADAPTER_ADDRESS_LENGTH ? a->AddressLength : 0;
    adapter.address.assign(a->Address, a->Address + length);
    adapters.push_back(std::move(adapter));
  }
  return adapters;
}

}  // namespace qv::platform
