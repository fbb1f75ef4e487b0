// Starting the user's own programs from an elevated process: the installed product and the
// product's web page run as the logged-on user, not as administrator. The desktop's shell
// runs as that user, unelevated: its token (for a program) or the shell itself (for a web
// address) does the start. Where no shell runs (an unattended run as SYSTEM, a system without
// a desktop shell), this process starts them itself, as it always did.
#pragma once

#include <windows.h>

#include <string>

namespace qv::platform::win {

struct UserLaunch {
  bool asShellUser = false;  // started as the shell's user; false: by this process itself
  DWORD error = 0;           // the system's error of the start (0: started)
  std::string note;          // which way it went, and why not the shell's, for the log
};

// Starts `commandLine` in `folder` (this process's own when empty), handing it no handle.
UserLaunch StartAsShellUser(const std::wstring& commandLine, const std::wstring& folder);

// Opens a web address (or any document) with the user's own program for it.
UserLaunch OpenAsShellUser(const std::wstring& address);

}  // namespace qv::platform::win
