/*
 * Reads a zip archive held in memory without copying its bytes. open scans back from the end for
 * the end-of-central-directory record, walks the central directory and keeps one Entry per file;
 * find, contains, names and read then work only on that list, so open must succeed first. read
 * locates the entry's local header, checks every span against the buffer with spanWithin, copies
 * stored data or inflates raw deflate data, and hands the bytes out only when their CRC-32
 * matches.
 */
#include "ZipArchive.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace qvui {
namespace {

// Signatures and fixed-part sizes of the end record, a central directory entry and a local header;
// the variable name, extra and comment fields follow each fixed part.
constexpr std::uint32_t kEndOfDirSig = 0x06054b50;
constexpr std::uint32_t kDirEntrySig = 0x02014b50;
constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::size_t kEndOfDirSize = 22;
constexpr std::size_t kDirEntrySize = 46;
constexpr std::size_t kLocalSize = 30;

// Little-endian reads; the caller must have checked that the bytes lie inside the buffer.
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

const char* describe(ZipResult r) {
  switch (r) {
    case ZipResult::Ok: return "ok";
    case ZipResult::NotAnArchive: return "not a zip archive";
    case ZipResult::NotFound: return "no such entry";
    case ZipResult::Unsupported: return "unsupported zip feature";
    case ZipResult::Corrupt: return "corrupt entry";
  }
  return "unknown";
}

// Only ASCII letters are folded. Example: "\Skin\\Btn.PNG" gives "skin/btn.png": the first slash
// is dropped as leading and the second of the doubled pair is dropped too. A trailing slash is
// kept.
std::string normaliseArchivePath(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  for (char c : name) {
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '/' && (key.empty() || key.back() == '/')) continue;  // leading or doubled separators
    key.push_back(c);
  }
  return key;
}

// Example: offset 10, length 5, size 14 gives 5 <= 4, which is false.
bool spanWithin(std::size_t offset, std::size_t length, std::size_t size) {
  return offset <= size && length <= size - offset;
}

ZipResult ZipArchive::open(const void* data, std::size_t size) {
  data_ = static_cast<const unsigned char*>(data);
  size_ = size;
  entries_.clear();
  // Fewer than 22 bytes cannot hold even an end record with no comment.
  if (!data_ || size_ < kEndOfDirSize) return ZipResult::NotAnArchive;

  // The end record sits at the end, followed by a comment of at most 64 KiB.
  const std::size_t lowest = size_ > kEndOfDirSize + 0xFFFF ? size_ - kEndOfDirSize - 0xFFFF : 0;
  std::size_t eocd = SIZE_MAX;
  // pos starts one past size-22 and is decremented before use, so the first candidate is size-22
  // and the last is lowest; the match nearest the end wins. Each le32 read stays in range because
  // pos <= size-22.
  for (std::size_t pos = size_ - kEndOfDirSize + 1; pos-- > lowest;) {
    if (le32(data_ + pos) == kEndOfDirSig) {
      eocd = pos;
      break;
    }
  }
  if (eocd == SIZE_MAX) return ZipResult::NotAnArchive;

  const unsigned char* e = data_ + eocd;
  // Offsets 10, 12 and 16 hold the total entry count, the directory's byte size and its start.
  const std::uint16_t count = le16(e + 10);
  const std::uint32_t dirSize = le32(e + 12);
  const std::uint32_t dirOffset = le32(e + 16);
  // All-ones values mean the real numbers are kept in zip64 records.
  if (count == 0xFFFF || dirOffset == 0xFFFFFFFFu) return ZipResult::Unsupported;  // zip64
  // The directory must end at or before the end record. The sum is done in 64 bits, so it cannot
  // wrap.
  if (static_cast<std::uint64_t>(dirOffset) + dirSize > eocd) return ZipResult::NotAnArchive;

  std::size_t pos = dirOffset;
  const std::size_t end = static_cast<std::size_t>(dirOffset) + dirSize;
  for (std::uint16_t i = 0; i < count; ++i) {
    // Any broken entry clears the list, so a failed open leaves no partial entries.
    if (!spanWithin(pos, kDirEntrySize, end) || le32(data_ + pos) != kDirEntrySig) {
      entries_.clear();
      return ZipResult::NotAnArchive;
    }
    const unsigned char* d = data_ + pos;
    Entry entry;
    entry.method = le16(d + 10);
    entry.crc = le32(d + 16);
    entry.compressedSize = le32(d + 20);
    entry.size = le32(d + 24);
    const std::uint16_t nameLen = le16(d + 28);
    const std::uint16_t extraLen = le16(d + 30);
    const std::uint16_t commentLen = le16(d + 32);
    entry.localHeaderOffset = le32(d + 42);
    // At most 46 + 3*65535 bytes, so the sum cannot overflow.
    const std::size_t entrySize = kDirEntrySize + nameLen + extraLen + commentLen;
    if (!spanWithin(pos, entrySize, end)) {
      entries_.clear();
      return ZipResult::NotAnArchive;
    }
    entry.name.assign(reinterpret_cast<const char*>(d + kDirEntrySize), nameLen);
    entry.key = normaliseArchivePath(entry.name);
    // Folder entries (names ending in '/') and empty names are skipped, but pos still advances
    // past them.
    if (!entry.name.empty() && entry.name.back() != '/') entries_.push_back(std::move(entry));
    pos += entrySize;
  }
  return ZipResult::Ok;
}

// Linear scan; when two entries share a key, the first in directory order wins.
const ZipArchive::Entry* ZipArchive::find(std::string_view name) const {
  const std::string key = normaliseArchivePath(name);
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
  return it == entries_.end() ? nullptr : &*it;
}

bool ZipArchive::contains(std::string_view name) const { return find(name) != nullptr; }

// Returns stored names rather than keys, in directory order.
std::vector<std::string> ZipArchive::names() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const Entry& e : entries_) out.push_back(e.name);
  return out;
}

ZipResult ZipArchive::read(std::string_view name, std::string& out) const {
  out.clear();
  const Entry* entry = find(name);
  if (!entry) return ZipResult::NotFound;
  // All-ones sizes mean the real sizes are kept in a zip64 extra field.
  if (entry->compressedSize == 0xFFFFFFFFu || entry->size == 0xFFFFFFFFu) return ZipResult::Unsupported;

  const std::size_t local = entry->localHeaderOffset;
  if (!spanWithin(local, kLocalSize, size_) || le32(data_ + local) != kLocalSig) return ZipResult::Corrupt;
  // Data starts after the local header's own name and extra fields, whose lengths (at 26 and 28)
  // may differ from the directory's.
  const std::size_t header = kLocalSize + le16(data_ + local + 26) + le16(data_ + local + 28);
  if (!spanWithin(local, header, size_)) return ZipResult::Corrupt;
  const std::size_t dataStart = local + header;
  if (!spanWithin(dataStart, entry->compressedSize, size_)) return ZipResult::Corrupt;
  const unsigned char* src = data_ + dataStart;

  std::string result(entry->size, '\0');
  if (entry->method == 0) {
    // A stored entry must have equal sizes, because the bytes are copied as they are.
    if (entry->compressedSize != entry->size) return ZipResult::Corrupt;
    std::copy(src, src + entry->size, result.begin());
  } else if (entry->method == 8 && entry->size == 0) {
    // An empty deflated entry: nothing to inflate, the checksum below still has to match.
  } else if (entry->method == 8) {
    z_stream zs{};
    // Negative window bits select raw deflate, with no zlib header, as zip stores it.
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return ZipResult::Corrupt;
    zs.next_in = const_cast<Bytef*>(src);
    zs.avail_in = entry->compressedSize;
    zs.next_out = reinterpret_cast<Bytef*>(result.data());
    zs.avail_out = entry->size;
    const int rc = inflate(&zs, Z_FINISH);
    // The output buffer holds exactly size bytes, so a stream longer than that cannot reach
    // Z_STREAM_END, and a shorter one fails the total_out check.
    const bool complete = rc == Z_STREAM_END && zs.total_out == entry->size;
    // Called before the check, so zlib's state is freed on both paths.
    inflateEnd(&zs);
    if (!complete) return ZipResult::Corrupt;
  } else {
    return ZipResult::Unsupported;
  }

  // Checked for every method, including empty entries.
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(result.data()), static_cast<uInt>(result.size()));
  if (crc != entry->crc) return ZipResult::Corrupt;
  // out, cleared on entry, receives data only on success.
  out = std::move(result);
  return ZipResult::Ok;
}

}  // namespace qvui
