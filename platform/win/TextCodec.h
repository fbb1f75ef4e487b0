// Conversions between wide text and narrow text in a given Windows code page.
#pragma once

#include <windows.h>

#include <string>

namespace qv::platform {

std::wstring ToWide(const std::string& text, UINT codePage);
std::string FromWide(const std::wstring& text, UINT codePage);

}  // namespace qv::platform
