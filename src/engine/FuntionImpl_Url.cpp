#include "engine/FuntionImpl_Url.h"

namespace FuntionImpl {

// A plain case-sensitive substring search, so "dl." also matches anywhere in a host name or path,
// not only at its start.
bool IsCdnUrl(const std::string& address) {
  return address.find("cdn.") != std::string::npos || address.find("dl.") != std::string::npos;
}

bool IsCdnUrl(const std::wstring& address) {
  return address.find(L"cdn.") != std::wstring::npos || address.find(L"dl.") != std::wstring::npos;
}

}  // namespace FuntionImpl
