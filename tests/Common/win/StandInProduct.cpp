// Plays the installed product for the splash test: writes the folder it was started in and
// whether it holds the handle its starter made inheritable (QV_PROBE_HANDLE) to the file
// named by QV_STAND_IN_REPORT.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain() {
  wchar_t report[MAX_PATH] = {};
  if (!GetEnvironmentVariableW(L"QV_STAND_IN_REPORT", report, MAX_PATH)) return 2;
  wchar_t folder[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, folder);
  bool inherited = false;
  wchar_t probe[32] = {};
  if (GetEnvironmentVariableW(L"QV_PROBE_HANDLE", probe, 32)) {
    const HANDLE h = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(wcstoull(probe, nullptr, 10)));
    DWORD flags = 0;
    // The starter's handle is a signalled event: only an inherited copy answers like one.
    inherited = GetHandleInformation(h, &flags) && WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
  }
  FILE* f = _wfopen(report, L"w, ccs=UTF-8");
  if (!f) return 3;
  std::fwprintf(f, L"folder=%ls\ninherited=%d\n", folder, inherited ? 1 : 0);
  std::fclose(f);
  return 0;
}
