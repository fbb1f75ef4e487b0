/*
 * Tests the download record kept beside an installer and the files around it. RecordMatches
 * decides whether a stored line still describes the wanted version and digest. checkMD5 writes
 * such a line when a file passes. WriteRecord, ReadRecord and DeleteRecord keep the record at the
 * installer's path plus ".db". The fixture gives each test its own empty temporary folder with an
 * installer path inside it.
 */
#include "engine/DownloadRecord.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/DownLoadImpl.h"

#include <easylogging++.h>

INITIALIZE_EASYLOGGINGPP

using namespace downloadrecord;

// A line keeps the download only when the version before '###' is exactly the wanted one and the
// digest after it equals the wanted digest, ignoring letter case and surrounding spaces. The
// fourth case shows the extra digest being accepted in place of a wrong main one.
TEST(DownloadRecord, VersionExactDigestWithoutCase) {
  const std::wstring md5 = L"d41d8cd98f00b204e9800998ecf8427e";
  const struct {
    std::string line;
    std::wstring version, md5, extra;
    bool keep;
  } cases[] = {
      {"1.0.0.0###d41d8cd98f00b204e9800998ecf8427e", L"1.0.0.0", md5, L"", true},
      {"1.0.0.0###D41D8CD98F00B204E9800998ECF8427E", L"1.0.0.0", md5, L"", true},
      {"1.0.0.0###d41d8cd98f00b204e9800998ecf8427e", L"1.0.0.0", L" D41D8CD98F00B204E9800998ECF8427E ", L"", true},
      {"1.0.0.0###d41d8cd98f00b204e9800998ecf8427e", L"1.0.0.0", L"00", md5, true},
      {"1.0.0.1###d41d8cd98f00b204e9800998ecf8427e", L"1.0.0.0", md5, L"", false},
      {"1.0.0.0d41d8cd98f00b204e9800998ecf8427e", L"1.0.0.0", md5, L"", false},
      {"1.0.0.0###", L"1.0.0.0", L"", L"", false},  // an empty digest never matches
      {"1.0.0.0###d41d8cd98f00b204e9800998ecf8427f", L"1.0.0.0", md5, L"", false},
      {"", L"", L"", L"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(RecordMatches(c.line, c.version, c.md5, c.extra), c.keep) << c.line;
}

class DownloadFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps two suites that run at once (debug and thread-checked) apart.
    dir_ = std::filesystem::temp_directory_path() /
           ("qv-record-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears any folder an interrupted earlier run left under the same name before creating it
    // afresh.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    installer_ = (dir_ / "k1.0.exe").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

  std::filesystem::path dir_;
  std::string installer_;
};

// checkMD5 returns 1 for a digest given in capitals with spaces around it, and writes the record
// with the version and the digest trimmed to lower case. Once that record is deleted, reading it
// fails.
TEST_F(DownloadFiles, CheckWritesTheRecordReadBackAndDeleted) {
  write(installer_, "");
  CDownLoadImpl impl;
  EXPECT_EQ(impl.checkMD5(std::wstring(installer_.begin(), installer_.end()), L" D41D8CD98F00B204E9800998ECF8427E",
                          L"", L"1.0.0.0"),
            1);
  std::string line;
  ASSERT_TRUE(ReadRecord(installer_, line));
  EXPECT_EQ(line, "1.0.0.0###d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_TRUE(RecordMatches(line, L"1.0.0.0", L"D41D8CD98F00B204E9800998ECF8427E", L""));
  EXPECT_TRUE(DeleteRecord(installer_));
  EXPECT_FALSE(ReadRecord(installer_, line));
  EXPECT_EQ(impl.checkMD5(std::wstring(installer_.begin(), installer_.end()), L"", L"", L"1"), 0);
}

// The writer and the reader of the record agree: what is written is read back and kept for
// the same version and digest only.
TEST_F(DownloadFiles, AWrittenRecordIsReadBackAndMatchesItsOwnVersionAndDigest) {
  const std::string digest = "d41d8cd98f00b204e9800998ecf8427e";
  const struct {
    std::wstring version;
    std::string line;
  } cases[] = {
      {L"1.0.0.0", "1.0.0.0###" + digest},
      {L"2.1 \u0431\u0435\u0442\u0430", "2.1 \xd0\xb1\xd0\xb5\xd1\x82\xd0\xb0###" + digest},  // UTF-8 in the file
      {L"", "###" + digest},
  };
  // An older record of two lines and over 300 bytes is there first, so each write must truncate
  // the file: reading back gives only the new line.
  write(installer_ + ".db", std::string(300, 'x') + "\nan older, longer record");
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteRecord(installer_, c.version, digest));
    std::string line;
    ASSERT_TRUE(ReadRecord(installer_, line));
    EXPECT_EQ(line, c.line);  // over the earlier record, nothing of it left
    EXPECT_TRUE(RecordMatches(line, c.version, L"D41D8CD98F00B204E9800998ECF8427E", L""));
    EXPECT_FALSE(RecordMatches(line, c.version + L"1", std::wstring(digest.begin(), digest.end()), L""));
    EXPECT_FALSE(RecordMatches(line, c.version, L"d41d8cd98f00b204e9800998ecf8427f", L""));
  }
  // WriteRecord returns false when the installer's folder does not exist.
  EXPECT_FALSE(WriteRecord((dir_ / "no" / "such" / "k.exe").string(), L"1", digest));
}

TEST_F(DownloadFiles, DeleteDownloadTakesTheTaskFilesToo) {
  for (const char* suffix : {"", ".xml", ".xml.tmp", ".db"}) write(installer_ + suffix, "x");
  EXPECT_TRUE(deleteDownload(installer_));
  for (const char* suffix : {"", ".xml", ".xml.tmp"}) EXPECT_FALSE(std::filesystem::exists(installer_ + suffix));
  EXPECT_TRUE(std::filesystem::exists(installer_ + ".db"));  // the record is the caller's
  EXPECT_TRUE(deleteDownload(installer_));                     // nothing left is no failure
}
