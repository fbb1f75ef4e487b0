// Read-only access to a zip archive held in memory (the skin archive resource).
// Supports stored and deflated entries; names are matched with '/' and '\' treated alike
// and without regard to ASCII case, as Windows paths in layouts are written either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvui {

enum class ZipResult {
  Ok,
  NotAnArchive,     // no end-of-central-directory record, or a broken directory
  NotFound,         // no entry of that name
  Unsupported,      // compression method or zip64 layout we do not read
  Corrupt,          // inflate failed, sizes or checksum do not match
};

const char* describe(ZipResult r);

class ZipArchive {
 public:
  // The archive does not copy the bytes: they must outlive it (a resource stays mapped
  // for the life of the module).
  ZipResult open(const void* data, std::size_t size);

  ZipResult read(std::string_view name, std::string& out) const;
  bool contains(std::string_view name) const;
  std::vector<std::string> names() const;

 private:
  struct Entry {
    std::string name;        // as stored
    std::string key;         // normalised for look-up
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t size = 0;
    std::uint32_t localHeaderOffset = 0;
  };
  const Entry* find(std::string_view name) const;

  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  std::vector<Entry> entries_;
};

std::string normaliseArchivePath(std::string_view name);

// Whether `length` bytes from `offset` lie inside `size` bytes. Compares against what remains
// rather than adding to the offset: with a 32-bit size_t an offset read from the archive plus
// a length can wrap round and pass a plain `offset + length <= size`.
bool spanWithin(std::size_t offset, std::size_t length, std::size_t size);

}  // namespace qvui
