#include "WebLogFile.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace weblog {

namespace {

const std::string& logPath() {
  // Formed once per process: the executable's folder does not move.
  static const std::string path = [] {
    char module[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, module, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::string();
    std::string folder(module, n);
    const std::size_t slash = folder.find_last_of('\\');
    if (slash == std::string::npos) return std::string();
    std::string p = folder.substr(0, slash) + "\\Logs\\" + ".log";
    return p.size() < MAX_PATH ? p : std::string();
  }();
  return path;
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

void WriteLog(const char* format, ...) {
  const std::string& path = logPath();
  if (path.empty()) return;
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "ab+"));
  if (!file) return;
  SYSTEMTIME t;
  GetLocalTime(&t);
  std::fprintf(file.get(), "[%u/%u/%u-%u:%u:%u] ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  va_list args;
  va_start(args, format);
  std::vfprintf(file.get(), format, args);
  va_end(args);
}

}  // namespace weblog
