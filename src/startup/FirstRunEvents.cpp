#include "startup/FirstRunEvents.h"

#include <windows.h>

#include "product/FuntionImpl.h"

namespace startup {

namespace {
constexpr wchar_t kMarkerKey[] = L"SOFTWARE\\Quorvelant\\Downloader2.5.0";
constexpr wchar_t kMarkerValue[] = L"GA_PC";
}  // namespace

std::string BitnessSuffix() {
  // A 64-bit process can only run on 64-bit Windows; a 32-bit one asks whether it runs under WOW64.
  constexpr bool k64BitProcess = sizeof(void*) == 8;
  return (k64BitProcess || FuntionImpl::IsWow64()) ? " 64bit" : " 32bit";
}

void SendStartEvents(const QueueEvent& queue) {
  queue("CrashRate", "Start", "");
  const std::string osLabel = FuntionImpl::GetSystemName() + BitnessSuffix();
  const std::string languageLabel = FuntionImpl::GetSystemLanguage();
  if (FuntionImpl::ReadRegString(HKEY_LOCAL_MACHINE, kMarkerKey, kMarkerValue).empty()) {
    queue("PC", "SysOS", osLabel);
    queue("PC", "SysLanguage", languageLabel);
    FuntionImpl::WriteRegString(HKEY_LOCAL_MACHINE, kMarkerKey, kMarkerValue, L"1");  // a failed write repeats them next time
  }
  queue("Download", "1.Launch", "");
}

}  // namespace startup
