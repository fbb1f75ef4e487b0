// Conversions between wide text (UTF-16 on Windows, UTF-32 elsewhere) and UTF-8.
// Invalid input becomes U+FFFD; nothing is dropped silently.
#pragma once

#include <string>
#include <string_view>

namespace qv::platform {

std::string toUtf8(std::wstring_view text);
std::wstring fromUtf8(std::string_view text);

}  // namespace qv::platform
