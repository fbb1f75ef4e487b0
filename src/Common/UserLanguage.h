// This user's start language, from the session's UI language: the main window starts in it,
// and an unattended run without "/lang" installs in the language the window would show.
#pragma once

#include <windows.h>

#include "install/Localisation.h"

namespace uilang {

inline StartLanguage UserStartLanguage() { return StartLanguageFor(GetUserDefaultUILanguage()); }

}  // namespace uilang
