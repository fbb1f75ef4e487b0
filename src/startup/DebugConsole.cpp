#include "startup/DebugConsole.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>

namespace startup {

bool attachDebugConsole() {
  // A GUI program has no console of its own; started from a command prompt it shares that one.
  // Both calls fail when the process already has a console; opening its output then decides.
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) AllocConsole();
  if (!std::freopen("conout$", "w", stdout)) return false;
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return false;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(out), _O_TEXT);
  if (fd < 0) return false;
  if (_fileno(stdout) != fd) _dup2(fd, _fileno(stdout));
  // Unbuffered so a line shows the moment it is written, like a console program's.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::cout.clear();
  return true;
}

}  // namespace startup
