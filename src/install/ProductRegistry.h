// String values in the product's uninstall key (HKLM ...\Uninstall\<product>), and the
// content-delivery failure counter kept there.
#pragma once

#include <string>

namespace FuntionImpl {

// False when the key or the value cannot be read, and for a product name that is not one plain
// key name (workfiles::IsPlainName): such a name never reaches the registry.
bool ReadProductRegValue(const std::wstring& product, const std::wstring& name, std::wstring& text);
bool WriteProductRegValue(const std::wstring& product, const std::wstring& name, const std::wstring& text);

// More than three content-delivery failures so far.
bool isForbidCDN(const std::wstring& product);
// One more content-delivery failure; true when the counter was written.
bool IncreaseRequestTooMuchTimes(const std::wstring& product);

}  // namespace FuntionImpl
