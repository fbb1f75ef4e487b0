// The file a loaded module was loaded from.
#pragma once

#include <windows.h>

#include <string>

namespace qv::platform::win {

// The full path of module (null: the running executable), however long; empty when the
// system gives none.
std::wstring ModulePath(HMODULE module = nullptr);

}  // namespace qv::platform::win
