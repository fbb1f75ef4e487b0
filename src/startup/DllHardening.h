// The installer runs elevated, usually from the Downloads folder, where anyone can drop a DLL.
// Every DLL it loads after this call comes from the system folder only; the DLLs that are not
// loaded at process start are delay-loaded (see the executable's link settings), so a DLL
// planted beside the executable is never loaded.
#pragma once

namespace startup {

// First thing in the process. False when the system offers no such setting (it then at least
// takes the current folder out of the search).
bool HardenDllSearch();

}  // namespace startup
