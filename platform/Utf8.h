// Conversions between wide text (UTF-16 on Windows, UTF-32 elsewhere) and UTF-8.
// Invalid input becomes U+FFFD; nothing is dropped silently.
#pragma once

#include <string>

namespace qv::platform {

std::string toUtf8(const std::wstring& text);
std::wstring fromUtf8(const std::string& text);

}  // namespace qv::platform
