/* Loads each DLL named on its command line by name, with the ordinary search order, as a
   program without the installer's start-up would: a DLL planted beside it is found first. */
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  int missing = 0;
  for (int i = 1; i < argc; ++i) {
    if (!LoadLibraryW(argv[i])) ++missing;
  }
  return missing;
}
