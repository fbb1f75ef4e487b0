// Helpers of the product tests: a private temporary folder, the built installer beside the
// test, and reading whole files.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/win/TempFolder.h"

namespace testsupport {

// Cuts the running program's path after its last backslash or slash and appends file, so
// C:\t\tests.exe with setup.exe gives C:\t\setup.exe; with no separator, npos + 1 wraps to 0 and
// only file is returned.
inline std::wstring besideThisTest(const wchar_t* file) {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path, n);
  return dir.substr(0, dir.find_last_of(L"\\/") + 1) + file;
}

// Reads in binary mode, so bytes come back untranslated; a file that cannot be opened yields the
// same empty string as an empty file.
inline std::string readFile(const std::wstring& path) {
  std::string text;
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (!f) return text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  fclose(f);
  return text;
}

// Depth first: files are deleted and subfolders emptied before the folder itself is removed; every
// failure is ignored.
inline void removeTree(const std::wstring& dir) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      // Without skipping these the recursion would never end.
      if (name == L"." || name == L"..") continue;
      const std::wstring path = dir + L"\\" + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) removeTree(path);
      else DeleteFileW(path.c_str());
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  RemoveDirectoryW(dir.c_str());
}

// Points TMP and TEMP at a fresh folder for the life of the object.
class PrivateTemp {
 public:
  // Any leftover of an earlier run is removed first, so the folder starts empty.
  explicit PrivateTemp(const wchar_t* name) {
    saved_ = qv::platform::win::TemporaryFolder();
    dir_ = saved_ + name;
    removeTree(dir_);
    CreateDirectoryW(dir_.c_str(), nullptr);
    SetEnvironmentVariableW(L"TMP", dir_.c_str());
    SetEnvironmentVariableW(L"TEMP", dir_.c_str());
  }
  ~PrivateTemp() {
    SetEnvironmentVariableW(L"TMP", saved_.c_str());
    SetEnvironmentVariableW(L"TEMP", saved_.c_str());
    removeTree(dir_);
  }
  const std::wstring& dir() const { return dir_; }

 private:
  std::wstring saved_;
  std::wstring dir_;
};

}  // namespace testsupport
