// Files named by UTF-8 paths (opened with wide-character calls on Windows, so any script
// works), with 64-bit positions.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace qv::platform {

// Owns one C stream.
class StdioFile {
 public:
  StdioFile() = default;
  explicit StdioFile(FILE* f) : f_(f) {}
  ~StdioFile() { close(); }
  StdioFile(StdioFile&& o) noexcept : f_(o.f_) { o.f_ = nullptr; }
  StdioFile& operator=(StdioFile&& o) noexcept;
  StdioFile(const StdioFile&) = delete;
  StdioFile& operator=(const StdioFile&) = delete;

  // mode as for fopen ("rb", "rb+", "wb+", ...).
  static StdioFile open(const std::string& path, const char* mode);

  FILE* get() const { return f_; }
  explicit operator bool() const { return f_ != nullptr; }
  bool seek(int64_t offset);
  // Cuts or extends the file to size bytes.
  bool truncate(int64_t size);
  // Writes buffered data through to the disk (a file renamed over another must be on disk
  // before the rename is); false when that failed.
  bool sync();
  // Closes the stream; false when buffered data could not be written.
  bool close();

 private:
  FILE* f_ = nullptr;
};

// The output file of a download, shared by its workers: positioned writes straight to the
// system, without a stream buffer in between. Tests put their own in place (the methods are
// virtual) to make writes fail or to lose what was never flushed.
class OutputFile {
 public:
  OutputFile() = default;
  virtual ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens for reading and writing, keeping an existing file's content, creating a missing one.
  virtual bool open(const std::string& path);
  bool isOpen() const { return handle_ != -1; }
  // Writes size bytes at offset (positioned: writers never share a file position); returns
  // how many were written. When that is fewer, *error holds the system's code (errno /
  // GetLastError), else 0.
  virtual size_t writeAt(int64_t offset, const void* data, size_t size, uint32_t* error);
  // Puts what was written so far on the disk itself (fdatasync / FlushFileBuffers), so that
  // it survives a power cut; 0, or the system's error code.
  virtual uint32_t flush();
  virtual bool truncate(int64_t size);
  // The file's size; -1 when it cannot be told.
  virtual int64_t size() const;

 private:
  intptr_t handle_ = -1;
};

// What a failed write's system code means for the one who has to free room.
enum class WriteFault { DiskFull, FileTooLarge, Other };
WriteFault classifyWriteError(uint32_t code);
// The system's own words for an error code (errno / GetLastError), in English where it can.
std::string systemErrorText(uint32_t code);

// Sequential reader for digests: returns system error codes (errno / GetLastError).
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  uint32_t open(const std::string& path);  // shared for reading, must exist
  // The same, and while it stays open nobody may write, replace or delete the file (on
  // Windows; elsewhere like open): what was read is what stays on disk.
  uint32_t openLocked(const std::string& path);
  // Back to the first byte.
  bool rewind();
  void close();
  // The system's handle (a HANDLE on Windows, a descriptor elsewhere); -1 when closed.
  intptr_t nativeHandle() const { return handle_; }
  // Reads up to size bytes; *got is 0 at the end of the file.
  uint32_t read(void* buffer, uint32_t size, uint32_t* got);

 private:
  intptr_t handle_ = -1;
};

bool fileExists(const std::string& path);
bool removeFile(const std::string& path);
// Replaces `to` with `from` in one step, so a reader sees either the old or the new file.
bool replaceFile(const std::string& from, const std::string& to);
// Puts the folder holding path on disk (its entries: a rename or a removal in it), so the
// change survives a power cut. Windows has no such step (renames are written through).
bool syncFolderOf(const std::string& path);
// The folder that holds path ("." when the path names none).
std::string folderOf(const std::string& path);
// Bytes free for this user on the disk of folder; false when that cannot be told.
bool freeSpace(const std::string& folder, int64_t* bytes);

}  // namespace qv::platform
