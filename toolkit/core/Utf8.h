// UTF-8 <-> wide text under the toolkit's names. Layout files are UTF-8; the window layer
// works in wide strings. The conversion itself is the platform's: malformed sequences become
// U+FFFD, so a broken language file still shows something.
#pragma once

#include <string>
#include <string_view>

#include "platform/Utf8.h"

namespace qvui {

inline std::wstring widen(std::string_view utf8) { return qv::platform::fromUtf8(utf8); }
inline std::string narrow(std::wstring_view wide) { return qv::platform::toUtf8(wide); }

}  // namespace qvui
