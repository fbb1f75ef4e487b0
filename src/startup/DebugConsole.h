// The console of the "debug" switch: standard output, and with it the log, shown in a console.
#pragma once

namespace startup {

// Attaches to the console of the process that started the installer (a command prompt), or
// opens a new one, and points standard output at it. False when no console could be had.
bool attachDebugConsole();

}  // namespace startup
