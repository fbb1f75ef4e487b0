// Conversions between wide text and narrow text in one of the system's ANSI code pages;
// UTF-8 goes through platform/Utf8.h.
#pragma once

#include <windows.h>

#include <string>

namespace qv::platform {

std::wstring ToWide(const std::string& text, UINT codePage);
std::string FromWide(const std::wstring& text, UINT codePage);

}  // namespace qv::platform
