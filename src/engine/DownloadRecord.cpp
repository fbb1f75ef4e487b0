/*
 * Reads, writes and compares the ".db" record kept beside a downloaded installer, and removes a
 * download's files. WriteRecord stores a single "version###digest" line, and ReadRecord hands back
 * that line. RecordMatches splits the line at "###", compares the version exactly, and compares
 * the digest through DigestEquals against either expected value. Every companion file name is the
 * UTF-8 installer path with a suffix appended.
 */
#include "engine/DownloadRecord.h"

#include <cctype>
#include <cstdio>

#include "platform/File.h"
#include "platform/Text.h"
#include "platform/Utf8.h"

namespace downloadrecord {
namespace {

// Trims first, then lowercases each byte, so "ABC1 " equals "abc1"; the unsigned char cast keeps
// tolower defined for bytes above 127.
std::string trimmedLower(const std::string& text) {
  std::string out(qv::platform::trim(text));
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool DigestEquals(const std::string& actual, const std::wstring& expected) {
  const std::string want = trimmedLower(qv::platform::toUtf8(expected));
  // The emptiness test is on the expected side after trimming, so a blank-only expected digest
  // never matches, not even an empty actual one.
  return !want.empty() && want == trimmedLower(actual);
}

bool RecordMatches(const std::string& recordLine, const std::wstring& version, const std::wstring& md5,
                   const std::wstring& md5Extra) {
  // Splits at the first "###": for "2.1###ABC" the version is "2.1" and the digest "ABC".
  const size_t mark = recordLine.find("###");
  if (mark == std::string::npos) return false;
  if (recordLine.substr(0, mark) != qv::platform::toUtf8(version)) return false;
  const std::string digest = recordLine.substr(mark + 3);
  return DigestEquals(digest, md5) || DigestEquals(digest, md5Extra);
}

bool WriteRecord(const std::string& installerPath, const std::wstring& version, const std::string& digest) {
  // "wb+" truncates any earlier record, so a shorter new line leaves none of the old bytes behind.
  qv::platform::StdioFile record = qv::platform::StdioFile::open(installerPath + ".db", "wb+");
  if (!record) return false;
  const std::string line = qv::platform::toUtf8(version) + "###" + digest;
  const bool written = std::fwrite(line.data(), 1, line.size(), record.get()) == line.size();
  // close is evaluated before written, so the file is closed even after a short write; true needs
  // both a full write and a successful close.
  return record.close() && written;
}

bool ReadRecord(const std::string& installerPath, std::string& line) {
  qv::platform::StdioFile f = qv::platform::StdioFile::open(installerPath + ".db", "rb");
  if (!f) return false;
  // One short line; anything past 259 characters is not a record of ours.
  char buffer[260] = {};
  const size_t got = std::fread(buffer, 1, sizeof buffer - 1, f.get());
  line.assign(buffer, got);
  // Keeps only the text before the first CR or LF; an empty record still returns true with an
  // empty line.
  const size_t end = line.find_first_of("\r\n");
  if (end != std::string::npos) line.resize(end);
  return true;
}

bool DeleteRecord(const std::string& installerPath) { return qv::platform::removeFile(installerPath + ".db"); }

bool deleteDownload(const std::string& installerPath) {
  bool gone = qv::platform::removeFile(installerPath);
  // Each removal runs before the && test, so all three files are tried whatever the earlier
  // results; true only when every call returned true.
  gone = qv::platform::removeFile(installerPath + ".xml") && gone;
  gone = qv::platform::removeFile(installerPath + ".xml.tmp") && gone;
  return gone;
}

}  // namespace downloadrecord
