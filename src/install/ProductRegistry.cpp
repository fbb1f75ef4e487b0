/*
 * Reads and writes string values under the product's uninstall key in HKLM, refusing any product
 * name that is not one plain key name. The RequestTooMuchTimes counter of content-delivery
 * failures is kept there. isForbidCDN and IncreaseRequestTooMuchTimes read the counter through
 * ReadProductRegValue, and installrules helpers turn its text into a count.
 */
#include "install/ProductRegistry.h"

#include <windows.h>

#include <optional>

#include "platform/win/Registry.h"
#include "install/SourceSelectionRules.h"
#include "product/WorkFiles.h"

namespace FuntionImpl {
namespace {

const wchar_t kCounter[] = L"RequestTooMuchTimes";

// The product's own key; none for a name that would be the uninstall key itself or reach
// another (the name comes from the configuration service).
std::optional<std::wstring> productKey(const std::wstring& product) {
  // A name with separators could reach another key, and an empty one the uninstall key itself, so
  // only a plain name gets a path.
  if (!workfiles::IsPlainName(product)) return std::nullopt;
  return L"SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product;
}

std::optional<std::wstring> readCounter(const std::wstring& product) {
  std::wstring text;
  // A counter that cannot be read becomes an empty optional; CounterValue and NextFailureCount
  // decide what that counts as.
  if (!ReadProductRegValue(product, kCounter, text)) return std::nullopt;
  return text;
}

}  // namespace

bool ReadProductRegValue(const std::wstring& product, const std::wstring& name, std::wstring& text) {
  const std::optional<std::wstring> path = productKey(product);
  qv::platform::RegKey key;
  if (!path || RegOpenKeyExW(HKEY_LOCAL_MACHINE, path->c_str(), 0, KEY_QUERY_VALUE, key.receive()) != ERROR_SUCCESS)
    return false;
  // A value longer than this buffer makes the query fail, so the read returns false.
  wchar_t buffer[130] = {};  // 260 bytes
  DWORD bytes = sizeof buffer;
  DWORD type = 0;
  if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) !=
          ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return false;
  // The value may lack its terminating zero: only the returned length counts.
  text = installrules::RegistryText(buffer, bytes);
  return true;
}

bool WriteProductRegValue(const std::wstring& product, const std::wstring& name, const std::wstring& text) {
  const std::optional<std::wstring> path = productKey(product);
  qv::platform::RegKey key;
  // RegCreateKeyW opens the key or creates it, so a write also makes the product key.
  if (!path || RegCreateKeyW(HKEY_LOCAL_MACHINE, path->c_str(), key.receive()) != ERROR_SUCCESS) return false;
  const DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  return RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes) ==
         ERROR_SUCCESS;
}

bool isForbidCDN(const std::wstring& product) {
  return installrules::CounterValue(readCounter(product)) > installrules::kForbidCdnAbove;
}

bool IncreaseRequestTooMuchTimes(const std::wstring& product) {
  const int next = installrules::NextFailureCount(readCounter(product));
  return WriteProductRegValue(product, kCounter, std::to_wstring(next));
}

}  // namespace FuntionImpl
