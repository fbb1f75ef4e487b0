#include "platform/win/Registry.h"

#include <cstring>
#include <vector>

namespace qv::platform {

bool ReadStringValueA(HKEY key, const char* valueName, DWORD bufferBytes, std::string& out) {
  std::vector<char> buffer(bufferBytes + 1, '\0');  // one spare byte: the value may lack its zero
  DWORD type = 0, size = bufferBytes;
  if (RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
      ERROR_SUCCESS)
    return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  out.assign(buffer.data(), strnlen(buffer.data(), size));
  return true;
}

bool WriteStringValueA(HKEY key, const char* valueName, const std::string& text) {
  return RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                        static_cast<DWORD>(text.size())) == ERROR_SUCCESS;
}

}  // namespace qv::platform
