#include "platform/File.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace qv::platform {

StdioFile StdioFile::open(const std::string& path, const char* mode) {
  return StdioFile(std::fopen(path.c_str(), mode));
}

bool StdioFile::seek(int64_t offset) {
  return f_ && fseeko(f_, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool StdioFile::truncate(int64_t size) {
  return f_ && std::fflush(f_) == 0 && ::ftruncate(fileno(f_), static_cast<off_t>(size)) == 0;
}

bool StdioFile::sync() { return f_ && std::fflush(f_) == 0 && ::fsync(fileno(f_)) == 0; }

OutputFile::~OutputFile() {
  if (handle_ != -1) ::close(static_cast<int>(handle_));
}

bool OutputFile::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  handle_ = fd;
  return true;
}

size_t OutputFile::writeAt(int64_t offset, const void* data, size_t size, uint32_t* error) {
  const auto* p = static_cast<const char*>(data);
  size_t done = 0;
  *error = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(static_cast<int>(handle_), p + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = static_cast<uint32_t>(errno);
      break;
    }
    // A write that takes nothing and names no error: the disk has no room left for it.
    if (n == 0) {
      *error = ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

uint32_t OutputFile::flush() {
  if (handle_ == -1) return EBADF;
  for (;;) {
    if (::fdatasync(static_cast<int>(handle_)) == 0) return 0;
    if (errno != EINTR) return static_cast<uint32_t>(errno);
  }
}

bool OutputFile::truncate(int64_t size) {
  return handle_ != -1 && ::ftruncate(static_cast<int>(handle_), static_cast<off_t>(size)) == 0;
}

int64_t OutputFile::size() const {
  struct stat st;
  if (handle_ == -1 || ::fstat(static_cast<int>(handle_), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

InputFile::~InputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

uint32_t InputFile::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return static_cast<uint32_t>(errno);
  handle_ = fd;
  return 0;
}

uint32_t InputFile::openLocked(const std::string& path) {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
  return open(path);
}

void InputFile::close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

bool InputFile::rewind() { return handle_ >= 0 && ::lseek(static_cast<int>(handle_), 0, SEEK_SET) == 0; }

uint32_t InputFile::read(void* buffer, uint32_t size, uint32_t* got) {
  *got = 0;
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handle_), buffer, size);
    if (n >= 0) {
      *got = static_cast<uint32_t>(n);
      return 0;
    }
    if (errno != EINTR) return static_cast<uint32_t>(errno);
  }
}

bool fileExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

bool replaceFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool syncFolderOf(const std::string& path) {
  const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool freeSpace(const std::string& folder, int64_t* bytes) {
  struct statvfs st{};
  if (::statvfs(folder.c_str(), &st) != 0) return false;
  *bytes = static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
  return true;
}

WriteFault classifyWriteError(uint32_t code) {
  switch (code) {
    case ENOSPC:
    case EDQUOT: return WriteFault::DiskFull;
    case EFBIG: return WriteFault::FileTooLarge;
    default: return WriteFault::Other;
  }
}

std::string systemErrorText(uint32_t code) {
  char buffer[256] = {};
  // The GNU form returns its text, which may not be the buffer.
  return ::strerror_r(static_cast<int>(code), buffer, sizeof buffer);
}

}  // namespace qv::platform
