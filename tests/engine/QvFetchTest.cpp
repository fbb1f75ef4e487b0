// The command-line front end: exit statuses, and a download killed half-way that resumes
// from its task file.
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "EngineTestSupport.h"

namespace {

using enginetest::Child;
using enginetest::MisbehavingServer;
using enginetest::TempDir;

using enginetest::MiB;

int qvFetch(std::vector<std::string> args) {
  args.insert(args.begin(), QV_FETCH);
  Child child(args, false);
  return child.wait();
}

TEST(QvFetch, ExitStatusTellsTheResult) {
  auto& server = MisbehavingServer::instance();
  const std::string content = enginetest::randomBytes(static_cast<size_t>(2 * MiB + 9), 91);
  enginetest::writeFile(server.root() + "/cli.bin", content);
  const std::string url = server.url("/cli.bin");
  const std::string digest = enginetest::md5Hex(content);
  struct Case {
    std::vector<std::string> args;  // OUT stands for the output path
    int status;
  };
  const Case cases[] = {
      {{}, 64},
      {{url}, 64},
      {{"--workers", "0", url, "OUT"}, 64},
      {{"--md5", "xyz", url, "OUT"}, 64},
      {{"--bogus", url, "OUT"}, 64},
      {{"--workers", "3", "--md5", digest, "--version", "2.1", url, "OUT"}, 0},
      {{"--md5", std::string(32, '0'), url, "OUT"}, 5},
      {{"--md5", digest, "--version", "2.1", server.url("/cli.bin?ignore_range=1"), "OUT"}, 0},  // one stream
      {{server.url("/cli.bin?wrong_range=1"), "OUT"}, 1},
      {{server.url("/missing.bin"), "OUT"}, 1},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::vector<std::string> args = c.args;
    for (auto& a : args)
      if (a == "OUT") a = dir.file("cli.bin");
    EXPECT_EQ(qvFetch(args), c.status) << (args.empty() ? "" : args.back());
    if (c.status == 0) {
      EXPECT_TRUE(enginetest::readFile(dir.file("cli.bin")) == content);
      EXPECT_EQ(enginetest::readFile(dir.file("cli.bin.db")), "2.1###" + digest);
    }
  }
}

// qv-fetch's exit status and everything it printed on stderr (kept in errors).
std::pair<int, std::string> qvFetchMessages(std::vector<std::string> args, const std::string& errors) {
  std::vector<std::string> argv = {"/bin/sh", "-c", "f=$1; shift; exec \"$0\" \"$@\" 2>\"$f\"", QV_FETCH, errors};
  argv.insert(argv.end(), args.begin(), args.end());
  Child child(argv, false);
  const int status = child.wait();
  return {status, enginetest::readFile(errors)};
}

TEST(QvFetch, SaysWhyASecureConnectionFailed) {
  auto& server = MisbehavingServer::instance();
  enginetest::writeFile(server.root() + "/tlscli.bin", enginetest::randomBytes(1000, 93));
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{server.tlsUrl("/tlscli.bin")}, "the server's certificate is not trusted"},
      {{"--cacert", server.caFile(), server.tlsUrlNamed("localhost", "/tlscli.bin")},
       "the server's certificate is for another host name"},
      {{"--cacert", server.caFile(), "https" + server.url("/tlscli.bin").substr(4)}, "TLS handshake failed"},
      {{"--cacert", server.caFile(), server.tlsUrl("/tlscli.bin")}, "complete in"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // One worker: the message is the point, and eleven handshakes at once on a busy machine
    // under the thread sanitizer can outlast the connect limit of the length probe.
    std::vector<std::string> args = {"--workers", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(dir.file("tlscli.bin"));
    const auto [status, text] = qvFetchMessages(args, dir.file("stderr.txt"));
    EXPECT_EQ(status, std::string(c.message) == "complete in" ? 0 : 1) << text;
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
    EXPECT_EQ(text.find("no usable length"), std::string::npos) << text;
  }
}

// A new release of the same length at the same address: the first download leaves no task
// file, so the second run fetches the new file instead of reporting the old one complete.
TEST(QvFetch, AFileReplacedBetweenRunsEndsWithTheNewFile) {
  auto& server = MisbehavingServer::instance();
  const size_t size = static_cast<size_t>(3 * MiB + 1);
  const std::string path = server.root() + "/release.bin";
  const std::string url = server.url("/release.bin?validators=1");
  TempDir dir;
  const std::string out = dir.file("release.bin");
  const std::string first = enginetest::randomBytes(size, 111);
  enginetest::writeFile(path, first);
  enginetest::setModifiedTime(path, 1765792800);
  ASSERT_EQ(qvFetch({"--md5", enginetest::md5Hex(first), url, out}), 0);
  EXPECT_FALSE(enginetest::exists(out + ".xml"));
  const std::string second = enginetest::randomBytes(size, 112);
  enginetest::writeFile(path, second);
  enginetest::setModifiedTime(path, 1765792800 + 86400);
  EXPECT_EQ(qvFetch({"--md5", enginetest::md5Hex(second), url, out}), 0);
  EXPECT_TRUE(enginetest::readFile(out) == second);
}

// A file system that holds no file that large (here a file-size limit, which fails writes
// with EFBIG as FAT32 does past 4 GiB): a status of its own, the folder and the system's
// reason named, the bytes before kept for the next run.
TEST(QvFetch, AWriteTheDiskRefusesEndsWithItsOwnStatusAndNamesTheFolder) {
  auto& server = MisbehavingServer::instance();
  const std::string content = enginetest::randomBytes(static_cast<size_t>(6 * MiB + 11), 97);
  enginetest::writeFile(server.root() + "/big.bin", content);
  TempDir dir;
  const std::string out = dir.file("big.bin");
  const std::string errors = dir.file("stderr.txt");
  // 4096 blocks of 512 bytes: 2 MiB.
  Child child({"/bin/sh", "-c", "ulimit -f 4096; f=$1; shift; exec \"$0\" \"$@\" 2>\"$f\"", QV_FETCH, errors,
               "--workers", "1", server.url("/big.bin"), out},
              false);
  const int status = child.wait();
  const std::string text = enginetest::readFile(errors);
  EXPECT_EQ(status, 6) << text;
  EXPECT_NE(text.find("cannot hold a file this large"), std::string::npos) << text;
  EXPECT_NE(text.find(dir.path()), std::string::npos) << text;
  EXPECT_NE(text.find("error 27"), std::string::npos) << text;  // EFBIG
  ASSERT_TRUE(enginetest::exists(out + ".xml"));
  server.reset();
  EXPECT_EQ(qvFetch({"--workers", "1", server.url("/big.bin"), out}), 0);
  EXPECT_TRUE(enginetest::readFile(out) == content);
  EXPECT_LT(server.stats()["body_bytes"], static_cast<int64_t>(content.size() - MiB));
}

// After a digest mismatch the task file goes: the next run fetches the file anew instead of
// calling the wrong one complete again.
TEST(QvFetch, ADigestMismatchLeavesNoTaskFileBehind) {
  auto& server = MisbehavingServer::instance();
  const std::string good = enginetest::randomBytes(static_cast<size_t>(MiB + 3), 99);
  enginetest::writeFile(server.root() + "/digest.bin", good);
  TempDir dir;
  const std::string out = dir.file("digest.bin");
  enginetest::writeFile(out, std::string(good.size(), 'x'));
  enginetest::writeFile(out + ".xml",
                        "<TaskInfo><TasksCount>1</TasksCount><ContentLength>" + std::to_string(good.size()) +
                            "</ContentLength><Task><StartPos>0</StartPos><EndPos>" + std::to_string(good.size()) +
                            "</EndPos><DownloadedPos>" + std::to_string(good.size()) +
                            "</DownloadedPos><TaskStatus>1</TaskStatus><TaskId>1</TaskId></Task></TaskInfo>");
  const std::string digest = enginetest::md5Hex(good);
  EXPECT_EQ(qvFetch({"--md5", digest, server.url("/digest.bin"), out}), 5);
  EXPECT_FALSE(enginetest::exists(out + ".xml"));
  EXPECT_EQ(qvFetch({"--md5", digest, server.url("/digest.bin"), out}), 0);
  EXPECT_TRUE(enginetest::readFile(out) == good);
}

TEST(QvFetch, AKilledDownloadResumesAndFetchesAgainAtMostOneSegmentPerWorker) {
  auto& server = MisbehavingServer::instance();
  const int64_t size = 24 * MiB;
  const std::string content = enginetest::randomBytes(static_cast<size_t>(size), 101);
  enginetest::writeFile(server.root() + "/killed.bin", content);
  TempDir dir;
  const std::string out = dir.file("killed.bin");
  server.reset();
  {
    // Each answer is paced at 256 KiB/s, so ten workers take about 10 s for the file; the
    // kill comes once half of it is served and a task file claims some of it.
    Child first({QV_FETCH, "--workers", "10", server.url("/killed.bin?rate=262144"), out}, false);
    while (server.stats()["body_bytes"] < size / 2 || !enginetest::exists(out + ".xml"))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    first.kill(SIGKILL);
    EXPECT_EQ(first.wait(), 128 + SIGKILL);
  }
  ASSERT_TRUE(enginetest::exists(out + ".xml"));
  // A kill can land between writing the temporary task file and renaming it; whatever it
  // left behind must not outlive the next run.
  ASSERT_EQ(qvFetch({"--workers", "10", server.url("/killed.bin"), out}), 0);
  EXPECT_TRUE(enginetest::readFile(out) == content);
  EXPECT_FALSE(enginetest::exists(out + ".xml.tmp"));
  EXPECT_FALSE(enginetest::exists(out + ".xml")) << "a complete download keeps no task file";
  const int64_t served = server.stats()["body_bytes"];
  EXPECT_LE(served, size + 10 * MiB) << "bytes served over both runs";
}

}  // namespace
