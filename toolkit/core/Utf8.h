// UTF-8 <-> wide text. Layout files are UTF-8; the window layer works in wide strings
// (UTF-16 on Windows, UTF-32 where wchar_t is 32 bits).
#pragma once

#include <string>
#include <string_view>

namespace qvui {

// Malformed sequences become U+FFFD rather than failing: a broken language file must
// still show something.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view wide);

}  // namespace qvui
