#include "platform/win/ModulePath.h"

namespace qv::platform::win {

std::wstring ModulePath(HMODULE module) {
  // A path may be longer than MAX_PATH; the call says so by filling the whole buffer.
  for (DWORD size = MAX_PATH; size <= 32768 * 2; size *= 2) {
    std::wstring path(size, L'\0');
    const DWORD n = GetModuleFileNameW(module, path.data(), size);
    if (n == 0) return {};
    if (n < size) {
      path.resize(n);
      return path;
    }
  }
  return {};
}

}  // namespace qv::platform::win
