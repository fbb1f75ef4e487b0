#include "platform/win/TempFolder.h"

#include <windows.h>

namespace qv::platform::win {

std::wstring TemporaryFolder() {
  // The documented longest answer is MAX_PATH + 1 characters, its backslash included.
  wchar_t folder[MAX_PATH + 2] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 2, folder);
  if (n == 0 || n > MAX_PATH + 1) return {};
  return std::wstring(folder, n);
}

}  // namespace qv::platform::win
