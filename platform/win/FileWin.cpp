#include "platform/File.h"

#include <algorithm>
#include <cstdio>
#include <io.h>
#include <windows.h>

#include "platform/Utf8.h"

// Not in every SDK's headers.
#ifndef ERROR_DISK_QUOTA_EXCEEDED
#define ERROR_DISK_QUOTA_EXCEEDED 1295L
#endif

namespace qv::platform {
namespace {
std::wstring wide(const std::string& utf8) { return fromUtf8(utf8); }

// Takes FormatMessage's buffer, without its line end.
std::string systemErrorTextFrom(wchar_t* text) {
  std::wstring w(text);
  LocalFree(text);
  while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ' || w.back() == L'.')) w.pop_back();
  return toUtf8(w);
}
}  // namespace

StdioFile StdioFile::open(const std::string& path, const char* mode) {
  return StdioFile(_wfopen(wide(path).c_str(), wide(mode).c_str()));
}

bool StdioFile::seek(int64_t offset) { return f_ && _fseeki64(f_, offset, SEEK_SET) == 0; }

bool StdioFile::truncate(int64_t size) {
  return f_ && std::fflush(f_) == 0 && _chsize_s(_fileno(f_), size) == 0;
}

bool StdioFile::sync() { return f_ && std::fflush(f_) == 0 && _commit(_fileno(f_)) == 0; }

OutputFile::~OutputFile() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool OutputFile::open(const std::string& path) {
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<intptr_t>(h);
  return true;
}

size_t OutputFile::writeAt(int64_t offset, const void* data, size_t size, uint32_t* error) {
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  const auto* p = static_cast<const char*>(data);
  size_t done = 0;
  *error = 0;
  while (done < size) {
    // The offset travels with the write: no shared file position that two writers could move.
    OVERLAPPED at{};
    const uint64_t where = static_cast<uint64_t>(offset) + done;
    at.Offset = static_cast<DWORD>(where & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(where >> 32);
    const DWORD want = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
    DWORD n = 0;
    if (!WriteFile(h, p + done, want, &n, &at)) {
      *error = GetLastError();
      break;
    }
    // A write that takes nothing and names no error: the disk has no room left for it.
    if (n == 0) {
      *error = ERROR_DISK_FULL;
      break;
    }
    done += n;
  }
  return done;
}

uint32_t OutputFile::flush() {
  if (handle_ == -1) return ERROR_INVALID_HANDLE;
  return FlushFileBuffers(reinterpret_cast<HANDLE>(handle_)) ? 0 : GetLastError();
}

bool OutputFile::truncate(int64_t size) {
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  LARGE_INTEGER at;
  at.QuadPart = size;
  return handle_ != -1 && SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
}

int64_t OutputFile::size() const {
  LARGE_INTEGER size;
  if (handle_ == -1 || !GetFileSizeEx(reinterpret_cast<HANDLE>(handle_), &size)) return -1;
  return size.QuadPart;
}

InputFile::~InputFile() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

uint32_t InputFile::open(const std::string& path) {
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  handle_ = reinterpret_cast<intptr_t>(h);
  return 0;
}

uint32_t InputFile::openLocked(const std::string& path) {
  // Read sharing only: writers and deleters (renames included) are refused while it is open.
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = reinterpret_cast<intptr_t>(h);
  return 0;
}

void InputFile::close() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

bool InputFile::rewind() {
  LARGE_INTEGER zero{};
  return handle_ != -1 && SetFilePointerEx(reinterpret_cast<HANDLE>(handle_), zero, nullptr, FILE_BEGIN);
}

uint32_t InputFile::read(void* buffer, uint32_t size, uint32_t* got) {
  DWORD n = 0;
  *got = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, size, &n, nullptr)) return GetLastError();
  *got = n;
  return 0;
}

bool fileExists(const std::string& path) {
  return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool removeFile(const std::string& path) {
  return DeleteFileW(wide(path).c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool replaceFile(const std::string& from, const std::string& to) {
  return MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool syncFolderOf(const std::string&) { return true; }

bool freeSpace(const std::string& folder, int64_t* bytes) {
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(wide(folder).c_str(), &available, nullptr, nullptr)) return false;
  *bytes = static_cast<int64_t>(available.QuadPart);
  return true;
}

WriteFault classifyWriteError(uint32_t code) {
  switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_QUOTA_EXCEEDED: return WriteFault::DiskFull;
    case ERROR_FILE_TOO_LARGE: return WriteFault::FileTooLarge;
    default: return WriteFault::Other;
  }
}

std::string systemErrorText(uint32_t code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                 reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (n == 0) {
    // No English text installed: the user's language will do.
    return FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                          nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr) == 0
               ? "error " + std::to_string(code)
               : systemErrorTextFrom(text);
  }
  return systemErrorTextFrom(text);
}

}  // namespace qv::platform
