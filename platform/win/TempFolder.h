// The user's temporary folder.
#pragma once

#include <string>

namespace qv::platform::win {

// The folder TMP or TEMP names, as the system resolves it, with its trailing backslash;
// empty when the system gives none.
std::wstring TemporaryFolder();

}  // namespace qv::platform::win
