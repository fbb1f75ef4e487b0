/*
 * Tests the zip reader against archives that ZipBuilder writes in memory. Each add puts a local
 * header, name and data at the end of the buffer, and finish appends a central directory and an
 * end record that point back at them. The tests open those bytes and read entries under varied
 * separators and case. They then damage single bytes or offsets and expect NotAnArchive or
 * Corrupt, with the output left empty and the other entries still readable. Every add must come
 * before finish, because finish writes the directory from the records add kept.
 */
#include "archive/ZipArchive.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Writes a small zip archive in memory: enough of the format to exercise the reader.
class ZipBuilder {
 public:
  // Method 8 is deflate and 0 is stored. The CRC is always taken over the uncompressed content, so
  // the reader can tell a changed compressed byte from good data.
  void add(const std::string& name, const std::string& content, bool deflate) {
    std::string stored = content;
    std::uint16_t method = 0;
    if (deflate) {
      stored = deflateRaw(content);
      method = 8;
    }
    const std::uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()));
    // The offset is the buffer size before this entry's header is written, which is where that
    // header starts; the first entry sits at 0.
    Central c{name, method, crc, static_cast<std::uint32_t>(stored.size()), static_cast<std::uint32_t>(content.size()),
              static_cast<std::uint32_t>(bytes_.size())};
    // The local header is signature, version 20, flags, method, a zero time and date, CRC, both
    // sizes, name length and an empty extra field: 30 bytes before the name, as
    // DamagedEntryIsCorruptNotGarbage counts.
    put32(0x04034b50); put16(20); put16(0); put16(method); put16(0); put16(0);
    put32(crc); put32(c.compressed); put32(c.size); put16(static_cast<std::uint16_t>(name.size())); put16(0);
    bytes_ += name;
    bytes_ += stored;
    central_.push_back(c);
  }

  // bytes_ is never cleared, so a second call would append a second directory and end record.
  std::string finish() {
    const auto dirStart = static_cast<std::uint32_t>(bytes_.size());
    for (const Central& c : central_) {
      // Each central record has 46 fixed bytes. The local header offset is the last field, at byte
      // 42, which EntryWhoseLocalHeaderLiesPastTheEndIsCorrupt overwrites.
      put32(0x02014b50); put16(20); put16(20); put16(0); put16(c.method); put16(0); put16(0);
      put32(c.crc); put32(c.compressed); put32(c.size); put16(static_cast<std::uint16_t>(c.name.size()));
      put16(0); put16(0); put16(0); put16(0); put32(0); put32(c.offset);
      bytes_ += c.name;
    }
    const auto dirSize = static_cast<std::uint32_t>(bytes_.size()) - dirStart;
    // The end record is 22 bytes: disk numbers, two entry counts, directory size and start, and a
    // zero comment length. With no comment, the directory start fills bytes size-6 to size-3.
    put32(0x06054b50); put16(0); put16(0);
    put16(static_cast<std::uint16_t>(central_.size())); put16(static_cast<std::uint16_t>(central_.size()));
    put32(dirSize); put32(dirStart); put16(0);
    return bytes_;
  }

 private:
  struct Central {
    std::string name;
    std::uint16_t method;
    std::uint32_t crc, compressed, size, offset;
  };
  // Raw deflate with negative window bits has no zlib header, which is the form method 8 stores.
  // The output is sized by deflateBound so a single Z_FINISH call completes, then trimmed to
  // total_out.
  static std::string deflateRaw(const std::string& in) {
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, static_cast<uLong>(in.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
  }
  void put16(std::uint16_t v) { bytes_ += static_cast<char>(v & 0xFF); bytes_ += static_cast<char>(v >> 8); }
  void put32(std::uint32_t v) { put16(static_cast<std::uint16_t>(v & 0xFFFF)); put16(static_cast<std::uint16_t>(v >> 16)); }

  std::string bytes_;
  std::vector<Central> central_;
};

std::string sampleArchive() {
  ZipBuilder zip;
  zip.add("configure/configure.xml", "<Window><Label name=\"Software_name\" text=\"Krovlin\"/></Window>", true);
  // The length is passed explicitly so the two trailing zero bytes are kept in the content.
  zip.add("skin/logo.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10), false);
  zip.add("language/empty.xml", "", true);
  // The name ends in a slash and carries no data.
  zip.add("skin/", "", false);  // a folder entry
  return zip.finish();
}

TEST(ZipArchive, ReadsStoredAndDeflatedEntriesWhateverTheSeparatorOrCase) {
  const std::string bytes = sampleArchive();
  qvui::ZipArchive zip;
  ASSERT_EQ(zip.open(bytes.data(), bytes.size()), qvui::ZipResult::Ok);

  struct Case { const char* name; std::string expected; };
  const Case cases[] = {
      {"configure/configure.xml", "<Window><Label name=\"Software_name\" text=\"Krovlin\"/></Window>"},
      {"configure\\configure.xml", "<Window><Label name=\"Software_name\" text=\"Krovlin\"/></Window>"},
      {"Configure/CONFIGURE.xml", "<Window><Label name=\"Software_name\" text=\"Krovlin\"/></Window>"},
      {"skin\\logo.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
      {"/skin//logo.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
      {"language/empty.xml", ""},
  };
  for (const Case& c : cases) {
    // Starting from "stale" shows that read replaces the output instead of appending to it.
    std::string out = "stale";
    EXPECT_EQ(zip.read(c.name, out), qvui::ZipResult::Ok) << c.name;
    EXPECT_EQ(out, c.expected) << c.name;
  }
  EXPECT_EQ(zip.names().size(), 3u) << "folder entries are not files";
}

TEST(ZipArchive, MissingEntryIsNotFoundAndLeavesOutputEmpty) {
  const std::string bytes = sampleArchive();
  qvui::ZipArchive zip;
  ASSERT_EQ(zip.open(bytes.data(), bytes.size()), qvui::ZipResult::Ok);
  std::string out = "stale";
  EXPECT_EQ(zip.read("skin/nothing.png", out), qvui::ZipResult::NotFound);
  EXPECT_TRUE(out.empty());
  // Only the folder entry "skin/" exists, so the bare name is not a file.
  EXPECT_FALSE(zip.contains("skin"));
}

TEST(ZipArchive, RejectsWhatIsNotAnArchive) {
  const std::string bytes = sampleArchive();
  const std::string cases[] = {
      "", "plain text that is long enough to hold an end record but has none",
      bytes.substr(0, bytes.size() - 5),  // end record cut off
  };
  for (const std::string& c : cases) {
    qvui::ZipArchive zip;
    EXPECT_EQ(zip.open(c.data(), c.size()), qvui::ZipResult::NotAnArchive) << c.size();
  }
  qvui::ZipArchive zip;
  EXPECT_EQ(zip.open(nullptr, 0), qvui::ZipResult::NotAnArchive);
}

TEST(ZipArchive, DamagedEntryIsCorruptNotGarbage) {
  std::string bytes = sampleArchive();
  // Flip a byte inside the first entry's compressed data (after its 30-byte header and name).
  const std::size_t dataPos = 30 + std::string("configure/configure.xml").size() + 3;
  bytes[dataPos] = static_cast<char>(bytes[dataPos] ^ 0x55);
  qvui::ZipArchive zip;
  ASSERT_EQ(zip.open(bytes.data(), bytes.size()), qvui::ZipResult::Ok);
  std::string out;
  EXPECT_EQ(zip.read("configure/configure.xml", out), qvui::ZipResult::Corrupt);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(zip.read("skin/logo.png", out), qvui::ZipResult::Ok) << "other entries stay readable";
}

TEST(ZipArchive, DirectoryPointingOutsideTheArchiveIsRejected) {
  std::string bytes = sampleArchive();
  // The central directory offset lives 6 bytes before the end (no comment).
  const std::size_t off = bytes.size() - 6;
  // This is the top byte of the directory start. Setting it to 0x7f makes the offset at least
  // 0x7f000000, far past this small archive's end.
  bytes[off + 3] = '\x7f';
  qvui::ZipArchive zip;
  EXPECT_EQ(zip.open(bytes.data(), bytes.size()), qvui::ZipResult::NotAnArchive);
}

// Offsets come from the archive: a bound check must hold whatever they are, also where an
// offset plus a length wraps round (a 32-bit size_t, as in the shipped build).
TEST(ZipArchive, SpanWithinComparesAgainstWhatRemains) {
  struct Case {
    std::size_t offset, length, size;
    bool within;
  };
  const Case cases[] = {
      {0, 0, 0, true},
      {0, 30, 30, true},
      {1, 30, 30, false},
      {30, 0, 30, true},
      {31, 0, 30, false},
      {SIZE_MAX - 10, 30, 100, false},  // the sum wraps to 19, which a plain sum would let through
      {SIZE_MAX, 1, SIZE_MAX, false},
      {10, SIZE_MAX - 5, 100, false},
      {SIZE_MAX - 30, 30, SIZE_MAX, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qvui::spanWithin(c.offset, c.length, c.size), c.within)
        << "offset " << c.offset << ", length " << c.length << ", size " << c.size;
  }
}

TEST(ZipArchive, EntryWhoseLocalHeaderLiesPastTheEndIsCorrupt) {
  const std::string good = sampleArchive();
  // The central directory's offset, 6 bytes before the end; the first entry's local header
  // offset sits 42 bytes into its record.
  auto le32At = [](const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
  };
  // The first central record starts at the directory start and belongs to the first entry, so its
  // local header offset lies 42 bytes further on.
  const std::size_t field = le32At(good, good.size() - 6) + 42;
  // The first two offsets wrap round when a header length is added on a 32-bit size_t. The third
  // lies ten bytes before the end, where a 30-byte local header cannot fit.
  for (const std::uint32_t offset : {0xFFFFFFF0u, 0xFFFFFFFEu, static_cast<std::uint32_t>(good.size() - 10)}) {
    std::string bytes = good;
    for (int i = 0; i < 4; ++i) bytes[field + i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
    qvui::ZipArchive zip;
    ASSERT_EQ(zip.open(bytes.data(), bytes.size()), qvui::ZipResult::Ok);
    std::string out;
    EXPECT_EQ(zip.read("configure/configure.xml", out), qvui::ZipResult::Corrupt) << "offset " << offset;
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(zip.read("skin/logo.png", out), qvui::ZipResult::Ok) << "other entries stay readable";
  }
}

}  // namespace
