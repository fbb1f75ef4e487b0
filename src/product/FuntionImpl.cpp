/*
 * Probes the running Windows host. The operating-system name comes from ntdll's version numbers
 * or, failing that, from the version structure; hostnames turns both into names. It also reports
 * whether the process runs under WOW64, gives the user-interface language's name, and reads and
 * writes wide registry strings. Functions from system libraries are looked up by name at run time,
 * so a missing export only makes a probe fall back or fail.
 */
#include "product/FuntionImpl.h"

#include <memory>

#include "product/HostNames.h"
#include "platform/win/Registry.h"

namespace FuntionImpl {

namespace {

// Deleter for Library, so that a module loaded here is freed when its handle leaves scope.
struct LibraryCloser {
  void operator()(HMODULE m) const { FreeLibrary(m); }
};
using Library = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryCloser>;

// A null module and a missing export both give a null function pointer, which every caller tests
// before calling.
template <typename Fn>
Fn lookUp(HMODULE module, const char* name) {
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

}  // namespace

std::string GetSystemName() {
  {
    using RtlGetNtVersionNumbersFn = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
    // The module is freed at the end of this block, before the fallback runs.
    Library ntdll(LoadLibraryW(L"ntdll.dll"));
    if (auto fn = lookUp<RtlGetNtVersionNumbersFn>(ntdll.get(), "RtlGetNtVersionNumbers")) {
      DWORD major = 0, minor = 0, build = 0;
      fn(&major, &minor, &build);
      // Only 6.3 and 10.0 are named from these numbers; any other pair, or a missing export, falls
      // through to the version structure.
      if (auto name = hostnames::SystemNameFromNtVersion(major, minor)) return *name;
    }
  }
  // The machine's own processor: GetSystemInfo reports x86 to a 32-bit process under WOW64.
  SYSTEM_INFO system{};
  GetNativeSystemInfo(&system);
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version))) return {};
  hostnames::VersionInfo v;
  v.major = version.dwMajorVersion;
  v.minor = version.dwMinorVersion;
  v.platformId = version.dwPlatformId;
  v.productType = version.wProductType;
  v.processorArchitecture = system.wProcessorArchitecture;
  v.serverR2 = GetSystemMetrics(SM_SERVERR2) != 0;
  return hostnames::SystemNameFromVersionInfo(v);
}

bool IsWow64() {
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, BOOL*);
  // GetModuleHandleW adds no reference, so nothing is freed here.
  auto fn = lookUp<IsWow64ProcessFn>(GetModuleHandleW(L"kernel32"), "IsWow64Process");
  BOOL wow64 = FALSE;
  if (!fn || !fn(GetCurrentProcess(), &wow64)) return false;
  return wow64 != FALSE;
}

std::string GetSystemLanguage() { return hostnames::SystemLanguageText(GetUserDefaultUILanguage()); }

std::wstring ReadRegString(HKEY root, const std::wstring& subKey, const std::wstring& valueName) {
  qv::platform::RegKey key;
  if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_ALL_ACCESS, key.receive()) != ERROR_SUCCESS) return {};
  // Twice the announced size, zeroed: a value stored without its terminating zero still ends.
  wchar_t buffer[260] = {};
  DWORD size = 260;
  DWORD type = 0;
  if (RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
      ERROR_SUCCESS)
    return {};
  return std::wstring(buffer);
}

bool WriteRegString(HKEY root, const std::wstring& subKey, const std::wstring& valueName, const std::wstring& text) {
  qv::platform::RegKey key;
  if (RegCreateKeyW(root, subKey.c_str(), key.receive()) != ERROR_SUCCESS) return false;
  const DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  return RegSetValueExW(key.get(), valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        bytes) == ERROR_SUCCESS;
}

}  // namespace FuntionImpl
