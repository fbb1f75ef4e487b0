// Whole downloads through the driver and the supervision, against nginx and against a server
// that misbehaves; and the MD5 check.
#include <chrono>
#include <mutex>
#include <thread>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/CDownloadTaskManager.h"
#include "engine/CDownloader.h"
#include "engine/DownLoadImpl.h"
#include "EngineTestSupport.h"
#include "platform/Utf8.h"

namespace {

using enginetest::LogCapture;
using enginetest::MisbehavingServer;
using enginetest::Nginx;
using enginetest::TempDir;

constexpr int64_t MiB = 1048576;

// Collects every event as a (category, action, label) tuple; send and count both take the mutex,
// and send always returns 0.
struct RecordedEvents : IEngineEvents {
  int send(const std::string& category, const std::string& action, const std::string& label, bool) override {
    std::lock_guard<std::mutex> lock(m);
    events.emplace_back(category, action, label);
    return 0;
  }
  // Matches on the action field only; for example, two "NoDownloadSpeed" events with different
  // labels count as 2.
  size_t count(const std::string& action) {
    std::lock_guard<std::mutex> lock(m);
    size_t n = 0;
    for (const auto& e : events) n += std::get<1>(e) == action;
    return n;
  }
  std::mutex m;
  std::vector<std::tuple<std::string, std::string, std::string>> events;
};

// Keeps only the call count and the latest pair of values, so tests can check that progress was
// reported and that the last total equals the file size.
struct RecordedProgress : IDownloadProgressReceiver {
  void ShowDownloadProgress(int64_t done, int64_t total) override {
    ++calls;
    last = done;
    lastTotal = total;
  }
  int calls = 0;
  int64_t last = 0, lastTotal = 0;
};

std::wstring wide(const std::string& s) { return qv::platform::fromUtf8(s); }

// Runs one whole supervised download and returns SuperDownloadFile's code as these tests expect
// it: 1 for success, -1 when set-up fails, and -2, -3 or -4 when supervision gives up. Paths are
// passed as UTF-8 and widened first; the third argument is always empty here.
int download(const std::string& url, const std::string& out, RecordedEvents* events = nullptr,
             DownloadSettings settings = {}, RecordedProgress* progress = nullptr) {
  CDownLoadImpl impl(events, progress, settings);
  return impl.SuperDownloadFile(wide(url), wide(out), L"");
}

TEST(Download, NginxFilesOfEverySizeArriveIntact) {
  // The sizes cover less than one MiB, exactly one MiB, 2.5 MiB (2621440 bytes) and 10 MiB with a
  // 17-byte remainder. Each one is also the random seed, so each file's bytes differ.
  const int64_t sizes[] = {1000, MiB, 2621440, 10 * MiB + 17};
  for (int64_t size : sizes) {
    TempDir dir;
    const std::string name = "n" + std::to_string(size) + ".bin";
    const std::string content = enginetest::randomBytes(static_cast<size_t>(size), static_cast<uint32_t>(size));
    enginetest::writeFile(Nginx::instance().root() + "/" + name, content);
    RecordedEvents events;
    RecordedProgress progress;
    ASSERT_EQ(download(Nginx::instance().url("/" + name), dir.file(name), &events, {}, &progress), 1) << size;
    EXPECT_TRUE(enginetest::readFile(dir.file(name)) == content) << size;
    EXPECT_EQ(events.count("TotalRequestTimes"), 1u);
    EXPECT_EQ(events.count("DownloadRateMin"), 1u);
    // Reading the vector without the lock is fine here because the download has returned before
    // this line runs.
    EXPECT_EQ(std::get<1>(events.events.front()), "Server");
    EXPECT_GT(progress.calls, 0);
    EXPECT_EQ(progress.lastTotal, size);
  }
}

TEST(Download, AnAlreadyCompleteFileIsKeptWithoutRequestsOrStatistics) {
  TempDir dir;
  const std::string content = enginetest::randomBytes(static_cast<size_t>(3 * MiB), 11);
  enginetest::writeFile(Nginx::instance().root() + "/done.bin", content);
  const std::string url = Nginx::instance().url("/done.bin");
  // The first download makes a complete file; the rest of the test runs the driver and then the
  // whole download again over it.
  ASSERT_EQ(download(url, dir.file("done.bin")), 1);

  RecordedEvents events;
  LogCapture log;
  CDownloader d(url, dir.file("done.bin"), dir.file("done.bin.xml"), 10);
  ASSERT_EQ(d.downloadInit(), ERR_OK);
  d.start();
  d.waitDriver();
  d.updateProgress();
  EXPECT_FALSE(d.isWorked());
  // The driver reports one byte more than the file length for a file that is already complete;
  // this test pins that value.
  EXPECT_EQ(d.getProgress().downloadedBytes.load(), 3 * MiB + 1);
  EXPECT_EQ(log.count(" Request Range: ("), 0u);
  EXPECT_TRUE(log.contains(" Download Stopped\xa3\xa1"));

  // A second full download over a finished file still returns 1 but sends no events at all, not
  // even the server event.
  EXPECT_EQ(download(url, dir.file("done.bin"), &events), 1);
  EXPECT_TRUE(events.events.empty());
  EXPECT_TRUE(enginetest::readFile(dir.file("done.bin")) == content);
}

TEST(Download, StopBeforeStartGoesStraightToTheStopSequence) {
  TempDir dir;
  enginetest::writeFile(Nginx::instance().root() + "/early.bin", enginetest::randomBytes(4 * MiB, 2));
  LogCapture log;
  CDownloader d(Nginx::instance().url("/early.bin"), dir.file("early.bin"), dir.file("early.bin.xml"), 10);
  ASSERT_EQ(d.downloadInit(), ERR_OK);
  // Stop comes before start, so the driver goes straight to its stop sequence. It logs the
  // failure, sends no range request and leaves the task file in place.
  d.stop();
  d.waitDriver();
  EXPECT_EQ(log.count(" Request Range: ("), 0u);
  EXPECT_TRUE(log.contains(" Stopping Download,Mission Failed"));
  EXPECT_TRUE(enginetest::exists(dir.file("early.bin.xml")));  // resumable
}

TEST(Download, AFailedSetUpKeepsTheResumableTaskFile) {
  TempDir dir;
  const std::string xml = dir.file("gone.bin.xml");
  enginetest::writeFile(xml, "<TaskInfo><TasksCount>1</TasksCount></TaskInfo>");
  // The server no longer has the file: no length, set-up fails.
  EXPECT_EQ(download(MisbehavingServer::instance().url("/no-such-file.bin"), dir.file("gone.bin")), -1);
  // A failed set-up must leave a task file written by an earlier run byte for byte unchanged.
  EXPECT_EQ(enginetest::readFile(xml), "<TaskInfo><TasksCount>1</TasksCount></TaskInfo>");

  // The output's parent folder does not exist, so the output can't be opened and set-up fails.
  EXPECT_EQ(download(Nginx::instance().url("/x.bin"), dir.file("no/folder/x.bin")), -1);  // unopenable output
}

TEST(Download, ResumesAndFetchesOnlyWhatIsMissing) {
  auto& server = MisbehavingServer::instance();
  TempDir dir;
  const std::string content = enginetest::randomBytes(static_cast<size_t>(8 * MiB + 5), 21);
  enginetest::writeFile(server.root() + "/resume.bin", content);
  const std::string url = server.url("/resume.bin");
  const std::string out = dir.file("resume.bin");
  // The first run stops itself once its first ranges are in (the server sends them slowly).
  {
    // The query slows the server so the download can be stopped part way. The task file is the
    // output path plus ".xml", the same name the full download uses later.
    CDownloader d(url + "?rate=4000000", out, out + ".xml", 4);
    ASSERT_EQ(d.downloadInit(), ERR_OK);
    d.start();
    while (d.getProgress().downloadedBytes.load() < 3 * MiB) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    d.stop();
    d.waitDriver();
  }
  // Clearing the statistics makes body_bytes count only what the resuming run fetches.
  server.reset();
  ASSERT_EQ(download(url, out), 1);
  EXPECT_TRUE(enginetest::readFile(out) == content);
  const int64_t served = server.stats()["body_bytes"];
  // The content is 8 MiB + 5 bytes and at least 3 MiB were already in, so a resume sends at most
  // about 5 MiB + 5. The bound of 6 MiB + 5 leaves one MiB of slack and still rules out a full
  // re-download.
  EXPECT_LT(served, static_cast<int64_t>(content.size()) - 2 * MiB);
  EXPECT_GT(served, 0);
}

TEST(Download, ALengthChangedOnTheServerStartsOverWithoutOldBytes) {
  auto& server = MisbehavingServer::instance();
  TempDir dir;
  const std::string out = dir.file("changed.bin");
  enginetest::writeFile(server.root() + "/changed.bin", enginetest::randomBytes(static_cast<size_t>(5 * MiB), 31));
  ASSERT_EQ(download(server.url("/changed.bin"), out), 1);
  const std::string shorter = enginetest::randomBytes(static_cast<size_t>(2 * MiB + 3), 32);
  enginetest::writeFile(server.root() + "/changed.bin", shorter);
  LogCapture log;
  // The stored task file describes a 5 MiB file while the server now sends 2 MiB + 3 bytes. The
  // task file is rejected and the download starts over, and the output must then hold only the
  // new, shorter bytes.
  ASSERT_EQ(download(server.url("/changed.bin"), out), 1);
  EXPECT_TRUE(log.contains(" taskinfo file error"));
  EXPECT_TRUE(enginetest::readFile(out) == shorter);
}

// Each switch makes the test server misbehave in one way; the result must be the served
// file or a clean failure, never a file reported complete with wrong bytes.
TEST(Download, MisbehavingServers) {
  // Each case gives a query switch, the result code expected and a text the log must contain.
  struct Case {
    const char* query;
    int result;
    const char* logged;
  };
  const Case cases[] = {
      {"?ignore_range=1", -1, "the server does not answer ranges"},
      {"?wrong_range=1", -1, "the server does not answer ranges"},
      {"?extra=1000", 1, " Write Error."},
      {"?drop_after=300000&drop_first=6", 1, " Request Range: ("},
      {"?stall=12&stall_first=1", 1, " Curl Time out"},
      {"?error_page=404", -1, "Probe answered status 404"},
      {"?error_page=403", -1, "Probe answered status 403"},
  };
  auto& server = MisbehavingServer::instance();
  const std::string content = enginetest::randomBytes(static_cast<size_t>(3 * MiB + 777), 41);
  enginetest::writeFile(server.root() + "/bad.bin", content);
  for (const auto& c : cases) {
    TempDir dir;
    LogCapture log;
    const std::string out = dir.file("bad.bin");
    const int result = download(server.url(std::string("/bad.bin") + c.query), out);
    EXPECT_EQ(result, c.result) << c.query;
    EXPECT_TRUE(log.contains(c.logged)) << c.query;
    // The bytes are compared only on success, since a failed run may leave a partial file.
    if (result == 1) {
      EXPECT_TRUE(enginetest::readFile(out) == content) << c.query;
    }
  }
}

TEST(Download, BusyAnswersAreRetriedAfterTheirRetryAfter) {
  auto& server = MisbehavingServer::instance();
  const std::string content = enginetest::randomBytes(static_cast<size_t>(4 * MiB), 51);
  enginetest::writeFile(server.root() + "/busy.bin", content);
  const char* queries[] = {"?busy=3&retry_after=2", "?busy=3&status=429&retry_after=2"};
  for (const char* q : queries) {
    TempDir dir;
    server.reset();
    const auto started = std::chrono::steady_clock::now();
    // Timing the whole call checks that the retry waits for the Retry-After delay.
    ASSERT_EQ(download(server.url(std::string("/busy.bin") + q), dir.file("busy.bin")), 1) << q;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_TRUE(enginetest::readFile(dir.file("busy.bin")) == content);
    auto stats = server.stats();
    EXPECT_EQ(stats["status:503"] + stats["status:429"], 3) << q;
    // The three busy answers come in the first wave; nothing is asked again before 2 s.
    EXPECT_GE(seconds, 2.0) << q;
  }
}

TEST(Download, SupervisionGivesUp) {
  auto& server = MisbehavingServer::instance();
  enginetest::writeFile(server.root() + "/slow.bin", enginetest::randomBytes(static_cast<size_t>(2 * MiB), 61));
  enginetest::writeFile(server.root() + "/setup_dl.exe", enginetest::randomBytes(static_cast<size_t>(2 * MiB), 62));
  // Each case gives a path with its server switches, whether the network counts as connected, the
  // result expected and how many NoDownloadSpeed events must be sent.
  struct Case {
    const char* path;
    bool connected;
    int result;
    size_t noSpeedEvents;
  };
  const Case cases[] = {
      {"/slow.bin?stall=30", true, -3, 1},
      {"/slow.bin", false, -2, 0},
      // A content-delivery address ("dl." in its path) whose answers keep breaking off.
      {"/setup_dl.exe?drop_after=1000", true, -4, 0},
      {"/slow.bin?stall=1.5&stall_first=2", true, 1, 1},  // one event, then it completes
  };
  for (const auto& c : cases) {
    TempDir dir;
    RecordedEvents events;
    LogCapture log;
    DownloadSettings settings;
    settings.noSpeedEventMs = 500;
    settings.stallLimitMs = 3000;
    if (!c.connected) settings.isConnected = [] { return false; };
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(download(server.url(c.path), dir.file("slow.bin"), &events, settings), c.result) << c.path;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(events.count("NoDownloadSpeed"), c.noSpeedEvents) << c.path;
    EXPECT_LT(seconds, 9.0) << c.path;  // a stop ends the running requests, it does not wait for them
    if (c.result == -4) {
      EXPECT_TRUE(log.contains(" ---cdn fail:")) << c.path;
      EXPECT_TRUE(log.contains(" > 3 * 2")) << c.path;
    }
    // In every case the task file is still there afterwards, even when the download completed.
    EXPECT_TRUE(enginetest::exists(dir.file("slow.bin.xml"))) << c.path;
  }
}

TEST(Download, AverageSpeedAndPathsInAnyScript) {
  TempDir dir;
  const std::string content = enginetest::randomBytes(static_cast<size_t>(MiB + 3), 71);
  enginetest::writeFile(Nginx::instance().root() + "/u.bin", content);
  // The output name is raw UTF-8 bytes outside ASCII, so the path goes through the wide conversion
  // in download().
  const std::string out = dir.file("\xd0\x90\xd0\xbd\xd0\xbd\xd0\xb0 \xe4\xb8\x8b\xe8\xbd\xbd.bin");
  ASSERT_EQ(download(Nginx::instance().url("/u.bin"), out), 1);
  EXPECT_TRUE(enginetest::readFile(out) == content);
  EXPECT_TRUE(enginetest::exists(out + ".xml"));
}

// A file past 4 GiB (sparse on both sides): 64-bit offsets all the way. Every range but the
// last is stored as done, so only the last one travels.
TEST(Download, FilesBeyondFourGibibytes) {
  auto& server = MisbehavingServer::instance();
  // The length is 4 GiB + 5 bytes, past what 32-bit offsets can hold.
  const int64_t length = 4 * 1024 * MiB + 5;
  const std::string tail = enginetest::randomBytes(static_cast<size_t>(2 * MiB + 5), 111);
  const std::string served = server.root() + "/huge.bin";
  {
    std::FILE* f = std::fopen(served.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Seeking past the end and then writing only the tail makes the served file sparse: every byte
    // before the tail reads as zero.
    ASSERT_EQ(fseeko(f, length - static_cast<int64_t>(tail.size()), SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(tail.data(), 1, tail.size(), f), tail.size());
    std::fclose(f);
  }
  TempDir dir;
  const std::string out = dir.file("huge.bin");
  const std::string url = server.url("/huge.bin");
  {
    CDownloadTaskManager m(url, out, out + ".xml");
    ASSERT_EQ(m.generateDownloadTask(), ERR_OK);
    // 4096 ranges with the last one starting at 4095 MiB means 1 MiB ranges. The last one, ending
    // at the length, holds MiB + 5 bytes.
    ASSERT_EQ(m.TasksCount, 4096);
    EXPECT_EQ(m.tasks().back()->StartPos, 4095 * MiB);
    EXPECT_EQ(m.tasks().back()->EndPos, length);
    // Every range but the last is marked done and saved, so the download that follows has only the
    // last range left to fetch.
    for (size_t i = 0; i + 1 < m.tasks().size(); ++i) {
      m.tasks()[i]->DownloadedPos = m.tasks()[i]->EndPos;
      m.tasks()[i]->TaskStatus = TASK_DONE;
    }
    ASSERT_TRUE(m.saveTaskInfo());
  }
  ASSERT_EQ(download(url, out), 1);
  std::FILE* f = std::fopen(out.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(fseeko(f, 0, SEEK_END), 0);
  EXPECT_EQ(ftello(f), length);
  // The read starts 2 MiB + 5 bytes before the end, at 4094 MiB. So its first MiB is the range
  // before the last one, and its last MiB + 5 bytes are the last range.
  std::string got(2 * MiB + 5, '\0');
  ASSERT_EQ(fseeko(f, length - static_cast<int64_t>(got.size()), SEEK_SET), 0);
  ASSERT_EQ(std::fread(&got[0], 1, got.size(), f), got.size());
  std::fclose(f);
  // Only the last range was fetched: the bytes before it are the hole the test left.
  EXPECT_TRUE(got.substr(got.size() - MiB - 5) == tail.substr(tail.size() - MiB - 5));
  EXPECT_TRUE(got.substr(0, MiB) == std::string(MiB, '\0'));
  // The sparse served file is removed so it does not stay in the shared server root.
  std::remove(served.c_str());
}

TEST(CheckMD5, ComparesTheDigestAndLeavesARecord) {
  TempDir dir;
  const std::string empty = dir.file("empty.exe");
  enginetest::writeFile(empty, "");
  const std::string big = dir.file("big.exe");
  const std::string bigContent = enginetest::randomBytes(static_cast<size_t>(3 * MiB + 5), 81);
  enginetest::writeFile(big, bigContent);
  const std::string bigDigest = enginetest::md5Hex(bigContent);
  std::string upper = bigDigest;
  // An upper-case copy of the digest checks that the comparison ignores case.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));

  struct Case {
    // Each case gives the file, the expected digest, a second expected digest, the result and the
    // contents of the ".db" record.
    std::string path, md5, md5Extra;
    int result;
    std::string record;
  };
  // A match on either expected digest gives 1, and a mismatch or no expected digest gives 0. In
  // every case the record "version###digest" is written next to the file, using the lower-case
  // digest.
  const Case cases[] = {
      {empty, "0123", "", 0, "1.0.0.0###d41d8cd98f00b204e9800998ecf8427e"},
      {empty, "", "d41d8cd98f00b204e9800998ecf8427e", 1, "1.0.0.0###d41d8cd98f00b204e9800998ecf8427e"},
      {big, bigDigest, "", 1, "1.0.0.0###" + bigDigest},  // several chunks
      {big, " " + upper + " ", "", 1, "1.0.0.0###" + bigDigest},  // hex text: case and blanks do not count
      {big, "", "", 0, "1.0.0.0###" + bigDigest},
  };
  CDownLoadImpl impl;
  for (const auto& c : cases) {
    EXPECT_EQ(impl.checkMD5(wide(c.path), wide(c.md5), wide(c.md5Extra), L"1.0.0.0"), c.result) << c.path << c.md5;
    EXPECT_EQ(enginetest::readFile(c.path + ".db"), c.record);
  }
  // Again: the same record, rewritten.
  EXPECT_EQ(impl.checkMD5(wide(big), L"", L"", L"1.0.0.0"), 0);
  EXPECT_EQ(enginetest::readFile(big + ".db"), "1.0.0.0###" + bigDigest);
}

TEST(CheckMD5, AMissingFileReportsItsErrorAndWritesNoRecord) {
  TempDir dir;
  LogCapture log;
  CDownLoadImpl impl;
  // A file that can't be opened gives 2 and logs the error code. No ".db" record is made.
  EXPECT_EQ(impl.checkMD5(wide(dir.file("missing.exe")), L"", L"", L"1"), 2);
  EXPECT_TRUE(log.contains(" [Error] : Error opening file " + dir.file("missing.exe") + " ErrorCode 2"));
  EXPECT_FALSE(enginetest::exists(dir.file("missing.exe.db")));
}

}  // namespace
