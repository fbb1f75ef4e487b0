// The download record beside a finished download (installer path + ".db", "version###digest")
// and the files of one download: what a run reads to decide whether an earlier download may
// be kept, and how it discards one.
#pragma once

#include <string>

namespace downloadrecord {

// Digests compare as hexadecimal text: letter case and surrounding blanks do not count. An
// empty expected digest never matches.
bool DigestEquals(const std::string& actual, const std::wstring& expected);

// The record's first line ("version###digest") allows keeping the download: the version is
// the same (exact) and the digest equals md5 or md5Extra.
bool RecordMatches(const std::string& recordLine, const std::wstring& version, const std::wstring& md5,
                   const std::wstring& md5Extra);

// Writes the record of installerPath (UTF-8 path) after a digest check: version "###" digest,
// over any earlier one. False when it could not be written.
bool WriteRecord(const std::string& installerPath, const std::wstring& version, const std::string& digest);
// Reads the first line of the record of installerPath (UTF-8 path); false when there is none.
bool ReadRecord(const std::string& installerPath, std::string& line);
// Removes the record; true when it is gone.
bool DeleteRecord(const std::string& installerPath);

// Removes the download itself: the file, its task-information file and that file's
// temporary copy. True when none of them is left.
bool deleteDownload(const std::string& installerPath);

}  // namespace downloadrecord
