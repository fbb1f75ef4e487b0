#include "startup/DllHardening.h"

#include <windows.h>

namespace startup {

bool HardenDllSearch() {
  // kernel32 is a known DLL, mapped before any code runs: looking it up loads nothing.
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  using SetDirsFn = BOOL(WINAPI*)(DWORD);
  const auto setDirs =
      kernel ? reinterpret_cast<SetDirsFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
             : nullptr;
  if (setDirs && setDirs(LOAD_LIBRARY_SEARCH_SYSTEM32)) return true;
  SetDllDirectoryW(L"");
  return false;
}

}  // namespace startup
