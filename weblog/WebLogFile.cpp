/*
 * Helpers for files in one folder; with an empty folder each does nothing, returns empty or
 * returns false. WriteLog appends timestamped lines, ReadFolderFile returns a whole file, and
 * WriteFolderFile replaces a file by writing a temporary and renaming it, so readers never see a
 * half-written file.
 */
#include "WebLogFile.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <memory>

namespace weblog {

namespace {

struct FileCloser {
  // Closes the file on every return path.
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

}  // namespace

void WriteLog(const std::wstring& folder, const char* format, ...) {
  if (folder.empty()) return;
  const std::wstring logs = folder + L"\\Logs";
  CreateDirectoryW(logs.c_str(), nullptr);  // takes the folder's permissions
  File file(_wfopen((logs + L"\\.log").c_str(), L"ab+"));
  if (!file) return;
  SYSTEMTIME t;
  GetLocalTime(&t);
  // Fields are unpadded: 9:05:03 prints as "9:5:3".
  std::fprintf(file.get(), "[%u/%u/%u-%u:%u:%u] ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  va_list args;
  va_start(args, format);
  std::vfprintf(file.get(), format, args);
  va_end(args);
}

std::string ReadFolderFile(const std::wstring& folder, const wchar_t* name) {
  std::string text;
  if (folder.empty()) return text;
  File file(_wfopen((folder + L"\\" + name).c_str(), L"rb"));
  if (!file) return text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, n);
  return text;
}

bool WriteFolderFile(const std::wstring& folder, const wchar_t* name, const std::string& text) {
  if (folder.empty()) return false;
  const std::wstring path = folder + L"\\" + name;
  const std::wstring temporary = path + L".tmp";
  {
    File file(_wfopen(temporary.c_str(), L"wb"));
    if (!file) return false;
    // The flush is checked so buffered write errors show before the rename; the partial temporary
    // is removed.
    if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() || std::fflush(file.get()) != 0) {
      file.reset();
      DeleteFileW(temporary.c_str());
      return false;
    }
  }
  // The existing file is replaced in one move.
  if (MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  DeleteFileW(temporary.c_str());
  return false;
}

}  // namespace weblog
