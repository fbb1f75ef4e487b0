// A stand-in for the installed product's Start.exe: it notes that it was started (the file
// started.txt beside it, holding its command line) and ends.
#include <windows.h>

#include <string>

int wmain() {
  wchar_t self[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 1;
  std::wstring marker(self, n);
  marker = marker.substr(0, marker.find_last_of(L'\\') + 1) + L"started.txt";
  HANDLE out = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return 1;
  const char text[] = "started\r\n";
  DWORD written = 0;
  WriteFile(out, text, sizeof text - 1, &written, nullptr);
  CloseHandle(out);
  return 0;
}
