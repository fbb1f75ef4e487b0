// Whole downloads through the driver and the supervision, against nginx and against a server
// that misbehaves; and the MD5 check.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/CDownloadTaskManager.h"
#include "engine/CDownloader.h"
#include "engine/ChunkedHash.h"
#include "engine/DownLoadImpl.h"
#include "engine/TaskFileStore.h"
#include "EngineTestSupport.h"
#include "platform/File.h"
#include "platform/Md5.h"
#include "platform/Thread.h"
#include "platform/Utf8.h"

namespace {

using enginetest::LogCapture;
using enginetest::MisbehavingServer;
using enginetest::Nginx;
using enginetest::TempDir;
using qv::platform::fromUtf8;

using enginetest::MiB;

struct RecordedEvents : IEngineEvents {
  int send(const std::string& category, const std::string& action, const std::string& label, bool) override {
    std::lock_guard<std::mutex> lock(m);
    events.emplace_back(category, action, label);
    return 0;
  }
  size_t count(const std::string& action) {
    std::lock_guard<std::mutex> lock(m);
    size_t n = 0;
    for (const auto& e : events) n += std::get<1>(e) == action;
    return n;
  }
  std::mutex m;
  std::vector<std::tuple<std::string, std::string, std::string>> events;
};

// Read by the test's own threads while the download reports.
struct RecordedProgress : IDownloadProgressReceiver {
  void ShowDownloadProgress(int64_t done, int64_t total) override {
    ++calls;
    last = done;
    lastTotal = total;
    if (done > total) aboveTotal = true;
    if (done > 65536) started.signal();  // past the one byte per range a fresh download counts
  }
  std::atomic<int> calls{0};
  std::atomic<int64_t> last{0}, lastTotal{0};
  std::atomic<bool> aboveTotal{false};
  qv::platform::WakeEvent started;
};


int download(const std::string& url, const std::string& out, RecordedEvents* events = nullptr,
             DownloadSettings settings = {}, RecordedProgress* progress = nullptr,
             DownloadFailure* failure = nullptr) {
  CDownLoadImpl impl(events, progress, settings);
  const int result = impl.SuperDownloadFile(fromUtf8(url), fromUtf8(out), L"");
  if (failure) *failure = impl.lastFailure();
  return result;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(Download, NginxFilesOfEverySizeArriveIntact) {
  const int64_t sizes[] = {1000, MiB, 2621440, 10 * MiB + 17};
  for (int64_t size : sizes) {
    TempDir dir;
    const std::string name = "n" + std::to_string(size) + ".bin";
    const std::string content = enginetest::randomBytes(static_cast<size_t>(size), static_cast<uint32_t>(size));
    enginetest::writeFile(Nginx::instance().root() + "/" + name, content);
    RecordedEvents events;
    RecordedProgress progress;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(download(Nginx::instance().url("/" + name), dir.file(name), &events, {}, &progress), 1) << size;
    const double seconds = secondsSince(started);
    EXPECT_TRUE(enginetest::readFile(dir.file(name)) == content) << size;
    EXPECT_EQ(events.count("TotalRequestTimes"), 1u);
    EXPECT_EQ(events.count("DownloadRateMin"), 1u);
    EXPECT_EQ(std::get<1>(events.events.front()), "Server");
    // The last report is the whole file, however quickly it came; none goes past it, and
    // reports come at most one per 50 ms after the first (and the last one besides).
    EXPECT_EQ(progress.last.load(), size);
    EXPECT_EQ(progress.lastTotal.load(), size);
    EXPECT_FALSE(progress.aboveTotal.load());
    EXPECT_LE(progress.calls.load(), static_cast<int>(seconds * 1000 / 50) + 2) << size;
  }
}

// The server writes each answer in 64-KiB pieces and keeps the connection open, so the last
// TLS records of an answer arrive together and the socket goes quiet after them: every range
// must still end with its last byte, not with a request that waits for more.
TEST(Download, HttpsAnswersEndAtTheirLastRecord) {
  auto& server = MisbehavingServer::instance();
  const std::string content = enginetest::randomBytes(static_cast<size_t>(3 * MiB + 777), 43);
  enginetest::writeFile(server.root() + "/tls.bin", content);
  TempDir dir;
  LogCapture log;
  DownloadSettings settings;
  settings.caFile = server.caFile();
  ASSERT_EQ(download(server.tlsUrl("/tls.bin"), dir.file("tls.bin"), nullptr, settings), 1);
  EXPECT_TRUE(enginetest::readFile(dir.file("tls.bin")) == content);
  EXPECT_FALSE(log.contains(" Curl Time out"));
}

// A secure connection that fails says why: the length was never asked for.
TEST(Download, ASecureConnectionThatFailsSaysWhy) {
  auto& server = MisbehavingServer::instance();
  enginetest::writeFile(server.root() + "/tlsfail.bin", enginetest::randomBytes(static_cast<size_t>(MiB), 44));
  struct Case {
    const char* name;
    std::string url;
    bool trustTheTestCertificate;
    DownloadFailure failure;
    const char* logged;
  };
  // The plain port answers a TLS greeting with an HTTP error: no handshake.
  const std::string plainPort = "https" + server.url("/tlsfail.bin").substr(4);
  const Case cases[] = {
      {"system store only", server.tlsUrl("/tlsfail.bin"), false, DownloadFailure::CertificateUntrusted,
       "TLS: certificate not trusted"},
      {"trusted, another name", server.tlsUrlNamed("localhost", "/tlsfail.bin"), true,
       DownloadFailure::CertificateNameMismatch, "TLS: certificate names another host"},
      {"not TLS at all", plainPort, true, DownloadFailure::TlsHandshake, "TLS: TLS handshake failed"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    LogCapture log;
    server.reset();
    DownloadSettings settings;
    if (c.trustTheTestCertificate) settings.caFile = server.caFile();
    // Reading the system's store under a sanitizer on a busy machine can outlast the usual
    // bounds, and a time-out is not the failure asked about.
    settings.connectTimeoutS = settings.silenceTimeoutS = settings.probeTimeoutS = 120;
    DownloadFailure failure = DownloadFailure::None;
    EXPECT_EQ(download(c.url, dir.file("tlsfail.bin"), nullptr, settings, nullptr, &failure), -1) << c.name;
    EXPECT_EQ(failure, c.failure) << c.name << ": " << describe(failure);
    EXPECT_TRUE(log.contains(c.logged)) << c.name;
    EXPECT_TRUE(log.contains(" Download failed: " + std::string(describe(c.failure)))) << c.name;
    // Not one request got through (the counters' own request is no HEAD).
    EXPECT_EQ(server.stats()["heads"], 0) << c.name;
  }
}

TEST(Download, AnAlreadyCompleteFileIsKeptWithoutRequestsOrStatistics) {
  TempDir dir;
  const std::string content = enginetest::randomBytes(static_cast<size_t>(3 * MiB), 11);
  enginetest::writeFile(Nginx::instance().root() + "/done.bin", content);
  const std::string url = Nginx::instance().url("/done.bin");
  ASSERT_EQ(download(url, dir.file("done.bin")), 1);

  RecordedEvents events;
  LogCapture log;
  CDownloader d(url, dir.file("done.bin"), dir.file("done.bin.xml"), 10);
  ASSERT_EQ(d.downloadInit(), ERR_OK);
  d.start();
  d.waitDriver();
  d.updateProgress();
  EXPECT_FALSE(d.isWorked());
  EXPECT_EQ(d.getProgress().downloadedBytes.load(), 3 * MiB + 1);
  EXPECT_EQ(log.count(" Request Range: ("), 0u);
  EXPECT_TRUE(log.contains(" Download Stopped\xa3\xa1"));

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
  EXPECT_EQ(enginetest::readFile(xml), "<TaskInfo><TasksCount>1</TasksCount></TaskInfo>");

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
    CDownloader d(url + "?rate=4000000", out, out + ".xml", 4);
    ASSERT_EQ(d.downloadInit(), ERR_OK);
    d.start();
    while (d.getProgress().downloadedBytes.load() < 3 * MiB) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    d.stop();
    d.waitDriver();
  }
  server.reset();
  // One worker: no range is cut, so nothing in flight is lost and the count is exact.
  DownloadSettings oneWorker;
  oneWorker.workers = 1;
  ASSERT_EQ(download(url, out, nullptr, oneWorker), 1);
  EXPECT_TRUE(enginetest::readFile(out) == content);
  const int64_t served = server.stats()["body_bytes"];
  EXPECT_LT(served, static_cast<int64_t>(content.size()) - 2 * MiB);
  EXPECT_GT(served, 0);
}

// After a redirect every request goes where the probe ended: the first address answers the
// probe and nothing else, neither the early connections nor the ranges nor a single stream,
// also when a stored task file still names it.
// The probe and the workers' warm-ups (header requests that follow the redirect, so that the
// connections they keep lead to the second host) are all the first address ever sees.
TEST(Download, AfterARedirectOnlyHeaderRequestsReachTheFirstAddress) {
  auto& server = MisbehavingServer::instance();
  const std::string content = enginetest::randomBytes(static_cast<size_t>(5 * MiB + 321), 97);
  enginetest::writeFile(server.root() + "/moved.bin", content);
  const std::string first = "/hop/1/moved.bin";
  const std::string second = "/hop/0/moved.bin";
  struct Case {
    const char* name;
    const char* query;
    bool storedTaskFile;
  };
  const Case cases[] = {
      {"ranges", "", false},
      {"one stream for a server that ignores ranges", "?ignore_range=1", false},
      {"resumed from a task file that names the first address", "", true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string out = dir.file("moved.bin");
    if (c.storedTaskFile) {
      // An earlier run's task file, nothing fetched yet, with the first address in every task.
      CDownloadTaskManager earlier(server.url(second), out, out + ".xml");
      ASSERT_EQ(earlier.generateDownloadTask(), ERR_OK);
      ASSERT_TRUE(earlier.saveTaskInfo());
      std::string xml = enginetest::readFile(out + ".xml");
      const std::string from = server.url(second);
      for (size_t at = xml.find(from); at != std::string::npos; at = xml.find(from, at + 1))
        xml.replace(at, from.size(), server.url(first));
      ASSERT_NE(xml.find(server.url(first)), std::string::npos);
      enginetest::writeFile(out + ".xml", xml);
    }
    server.reset();
    LogCapture log;
    ASSERT_EQ(download(server.url(first + c.query), out), 1) << c.name;
    EXPECT_TRUE(enginetest::readFile(out) == content) << c.name;
    EXPECT_EQ(log.contains(" Load tasks from file success!"), c.storedTaskFile) << c.name;
    std::vector<std::string> atFirst;
    size_t atSecond = 0;
    for (const auto& line : server.paths()) {
      const std::string path = line.substr(line.find(' ') + 1);
      if (path == first) atFirst.push_back(line);
      if (path == second) ++atSecond;
    }
    ASSERT_FALSE(atFirst.empty()) << c.name;
    for (const auto& line : atFirst) EXPECT_EQ(line, "HEAD " + first) << c.name;
    // The probe and each warm-up once at most; nothing after the probe found the second.
    EXPECT_LE(atFirst.size(), 1u + static_cast<size_t>(DownloadSettings{}.workers)) << c.name;
    size_t getsAtSecond = 0;
    for (const auto& line : server.paths())
      if (line == "GET " + second) ++getsAtSecond;
    EXPECT_GT(getsAtSecond, 0u) << c.name;
    EXPECT_GT(atSecond, getsAtSecond) << c.name;  // the probe's answer and the warm-ups came too
  }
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
  ASSERT_EQ(download(server.url("/changed.bin"), out), 1);
  EXPECT_TRUE(log.contains(" taskinfo file error"));
  EXPECT_TRUE(enginetest::readFile(out) == shorter);
}

// The bytes a stored task file claims are in the output file.
int64_t claimedBytes(const std::string& taskFile) {
  TaskFileStore::Contents stored;
  TaskFileError error;
  if (!TaskFileStore(taskFile).read(&stored, &error)) return -1;
  int64_t sum = 0;
  for (const auto& t : stored.tasks) {
    const int64_t last = t->EndPos == stored.contentLength ? t->EndPos - 1 : t->EndPos;
    sum += t->TaskStatus.load() == TASK_DONE ? last + 1 - t->StartPos : t->DownloadedPos.load() - t->StartPos;
  }
  return sum;
}

// As a kill half-way leaves a task file: the ranges of the second half not fetched yet.
void forgetSecondHalf(const std::string& taskFile) {
  std::string xml = enginetest::readFile(taskFile);
  TaskFileStore::Contents stored;
  TaskFileError error;
  ASSERT_TRUE(TaskFileStore(taskFile).read(&stored, &error)) << error.message();
  const size_t half = stored.tasks.size() / 2;
  // Task by task from the back: each one's DownloadedPos and TaskStatus in turn.
  size_t at = xml.size();
  for (size_t i = stored.tasks.size(); i-- > half;) {
    const DownloadTask& t = *stored.tasks[i];
    at = xml.rfind("<Task>", at - 1);
    ASSERT_NE(at, std::string::npos);
    const std::string pos = "<DownloadedPos>" + std::to_string(t.DownloadedPos.load()) + "</DownloadedPos>";
    const size_t p = xml.find(pos, at);
    ASSERT_NE(p, std::string::npos);
    xml.replace(p, pos.size(), "<DownloadedPos>" + std::to_string(t.StartPos) + "</DownloadedPos>");
    const size_t s = xml.find("<TaskStatus>1</TaskStatus>", at);
    ASSERT_NE(s, std::string::npos);
    xml.replace(s, std::strlen("<TaskStatus>1</TaskStatus>"), "<TaskStatus>0</TaskStatus>");
  }
  enginetest::writeFile(taskFile, xml);
}

// A new release at the same address often has the same length. The stored download (kept
// after it completed, or left by a kill half-way) belongs to the version it came from: against
// another one the next run fetches the new file from byte 0, never the old file's first part
// with the new one's tail. Only a server that gives no validator cannot be checked.
TEST(Download, AFileChangedBetweenRunsIsFetchedAnewNeverSpliced) {
  struct Case {
    const char* name;
    bool nginx;
    const char* query;
    bool halfDone;
    bool checked;
  };
  const Case cases[] = {
      {"nginx, task file kept after a complete download", true, "", false, true},
      {"nginx, killed half-way", true, "", true, true},
      {"ETag, killed half-way", false, "?validators=1", true, true},
      {"Last-Modified only, task file kept after a complete download", false, "?validators=lastmod", false, true},
      {"Last-Modified only, killed half-way", false, "?validators=lastmod", true, true},
      {"no validators, killed half-way", false, "", true, false},
  };
  constexpr int64_t modified = 1765792800;
  int index = 0;
  for (const auto& c : cases) {
    const std::string name = "replaced" + std::to_string(index++) + ".bin";
    const std::string root = c.nginx ? Nginx::instance().root() : MisbehavingServer::instance().root();
    const std::string url =
        c.nginx ? Nginx::instance().url("/" + name) : MisbehavingServer::instance().url("/" + name + c.query);
    const size_t size = static_cast<size_t>(6 * MiB + 123);
    const std::string before = enginetest::randomBytes(size, 71);
    const std::string after = enginetest::randomBytes(size, 72);
    enginetest::writeFile(root + "/" + name, before);
    enginetest::setModifiedTime(root + "/" + name, modified);
    TempDir dir;
    const std::string out = dir.file(name);
    ASSERT_EQ(download(url, out), 1) << c.name;
    if (c.halfDone) forgetSecondHalf(out + ".xml");
    enginetest::writeFile(root + "/" + name, after);
    enginetest::setModifiedTime(root + "/" + name, modified + 3600);

    LogCapture log;
    ASSERT_EQ(download(url, out), 1) << c.name;
    EXPECT_EQ(log.contains(" The file on the server changed: "), c.checked) << c.name;
    EXPECT_EQ(log.contains(" taskinfo file error"), c.checked) << c.name;
    if (c.checked) {
      EXPECT_TRUE(enginetest::readFile(out) == after) << c.name;
    } else {
      EXPECT_TRUE(log.contains(" The resume could not be checked")) << c.name;
    }
  }
}

// Edges of a content-delivery network that serve two versions side by side: an answer of the
// other version (a 200 to If-Range, or a 206 from an edge that ignores If-Range) is never
// written; the download starts again from byte 0 once, and a second change ends it.
// One worker, so that the server numbers the requests in the order they are made: the first is
// cut after 1000000 bytes, the second comes from the other version.
TEST(Download, AnotherVersionMidDownloadIsRefusedAndStartsAgainOnce) {
  auto& server = MisbehavingServer::instance();
  const size_t size = static_cast<size_t>(6 * MiB + 5);
  const std::string content = enginetest::randomBytes(size, 61);
  enginetest::writeFile(server.root() + "/edge.bin", content);
  enginetest::writeFile(server.root() + "/edge.bin.other", enginetest::randomBytes(size, 62));
  enginetest::setModifiedTime(server.root() + "/edge.bin", 1765792800);
  enginetest::setModifiedTime(server.root() + "/edge.bin.other", 1765792800 + 60);
  struct Case {
    const char* name;
    const char* query;
    int result;
    DownloadFailure failure;
    const char* logged;
  };
  const Case cases[] = {
      {"an edge that honours If-Range answers 200", "validators=1&other_version=2", 1, DownloadFailure::None,
       " Answer refused: status 200 to If-Range, ETag \""},
      {"an edge that ignores If-Range answers 206", "validators=1&no_if_range=1&other_version=2", 1,
       DownloadFailure::None, " Answer refused: another version of the file, ETag \""},
      {"Last-Modified only", "validators=lastmod&no_if_range=1&other_version=2", 1, DownloadFailure::None,
       " Answer refused: another version of the file, Last-Modified "},
      {"the other version again after the new start", "validators=1&no_if_range=1&other_version=2-1000", -1,
       DownloadFailure::FileChanged, " [Error]: the file on the server changed again (ETag \""},
  };
  DownloadSettings oneWorker;
  oneWorker.workers = 1;
  for (const auto& c : cases) {
    server.reset();
    TempDir dir;
    const std::string out = dir.file("edge.bin");
    LogCapture log;
    DownloadFailure failure = DownloadFailure::Stopped;
    const std::string url = server.url(std::string("/edge.bin?drop_after=1000000&drop_first=1&") + c.query);
    EXPECT_EQ(download(url, out, nullptr, oneWorker, nullptr, &failure), c.result) << c.name;
    EXPECT_EQ(failure, c.failure) << c.name << ": " << describe(failure);
    EXPECT_TRUE(log.contains(c.logged)) << c.name;
    EXPECT_EQ(log.count(" The file on the server changed during the download: "), 1u) << c.name;
    if (c.result == 1) {
      EXPECT_TRUE(enginetest::readFile(out) == content) << c.name;
    }
    // Every range asked only for the probed version, and for the file's bytes as they are.
    // Started again once, not in a loop: the cut request, the refused one and one more.
    const auto ifRanges = server.ifRanges();
    EXPECT_EQ(ifRanges.size(), 3u) << c.name;
    for (const auto& v : ifRanges) EXPECT_FALSE(v.empty()) << c.name;
    for (const auto& e : server.encodings()) EXPECT_EQ(e, "identity") << c.name;
  }
}

// Answers whose body is not the file's bytes as they are (encoded), or whose length is not
// known until they end, are never counted as the file: the task file claims nothing of them,
// and a later download from a good server gives the file.
TEST(Download, AnswersThatAreNotTheFilesBytesAreNeverCounted) {
  auto& server = MisbehavingServer::instance();
  const std::string content = enginetest::randomBytes(static_cast<size_t>(3 * MiB + 77), 63);
  enginetest::writeFile(server.root() + "/raw.bin", content);
  struct Case {
    const char* query;
    int result;
    DownloadFailure failure;
    const char* logged;
  };
  const Case cases[] = {
      {"?encoding=gzip", -1, DownloadFailure::EncodedAnswer, " Answer refused: Content-Encoding gzip"},
      {"?encoding=gzip&ignore_range=1", -1, DownloadFailure::EncodedAnswer, " Answer refused: Content-Encoding gzip"},
      {"?ignore_range=1&no_length=1", 1, DownloadFailure::None, ": its bytes are kept"},
      {"?ignore_range=1&no_length=1&short_body=1000", -1, DownloadFailure::Incomplete, ": none of them counts"},
      {"?no_length=1", 1, DownloadFailure::None, " Request Range: ("},  // a partial answer says its range
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string out = dir.file("raw.bin");
    LogCapture log;
    DownloadSettings settings;
    settings.silenceTimeoutS = 2;
    DownloadFailure failure = DownloadFailure::Stopped;
    EXPECT_EQ(download(server.url(std::string("/raw.bin") + c.query), out, nullptr, settings, nullptr, &failure),
              c.result)
        << c.query;
    EXPECT_EQ(failure, c.failure) << c.query << ": " << describe(failure);
    EXPECT_TRUE(log.contains(c.logged)) << c.query;
    if (c.result == 1) {
      EXPECT_TRUE(enginetest::readFile(out) == content) << c.query;
      continue;
    }
    EXPECT_EQ(claimedBytes(out + ".xml"), 0) << c.query;
    ASSERT_EQ(download(server.url("/raw.bin"), out), 1) << c.query;
    EXPECT_TRUE(enginetest::readFile(out) == content) << c.query;
  }
}

// Each switch makes the test server misbehave in one way; the result must be the served
// file or a clean failure, never a file reported complete with wrong bytes.
TEST(Download, MisbehavingServers) {
  struct Case {
    const char* query;
    int result;
    const char* logged;
    DownloadFailure failure;
  };
  const Case cases[] = {
      {"?ignore_range=1", 1, " The server ignores ranges: one connection", DownloadFailure::None},
      {"?wrong_range=1", -1, "the server does not answer ranges", DownloadFailure::RangeRefused},
      {"?range_total=5", -1, "the server does not answer ranges", DownloadFailure::RangeRefused},
      {"?extra=1000", 1, " Write Error.", DownloadFailure::None},
      {"?drop_after=300000&drop_first=6", 1, " Request Range: (", DownloadFailure::None},
      {"?stall=5&stall_first=1", 1, " Curl Time out", DownloadFailure::None},
      {"?error_page=404", -1, "Probe answered status 404", DownloadFailure::ErrorStatus},
      {"?error_page=403", -1, "Probe answered status 403", DownloadFailure::ErrorStatus},
      {"?lower_names=1&head=405&pad_header=3000", 1, " HEAD refused with status 405", DownloadFailure::None},
      // Addresses signed for GET only.
      {"?head=403&validators=1", 1, " HEAD refused with status 403", DownloadFailure::None},
      {"?head=404", 1, " HEAD refused with status 404", DownloadFailure::None},
      {"?silent=30", -1, " Curl Time out", DownloadFailure::NoLength},
  };
  auto& server = MisbehavingServer::instance();
  const std::string content = enginetest::randomBytes(static_cast<size_t>(3 * MiB + 777), 41);
  enginetest::writeFile(server.root() + "/bad.bin", content);
  for (const auto& c : cases) {
    TempDir dir;
    LogCapture log;
    const std::string out = dir.file("bad.bin");
    DownloadSettings settings;
    settings.silenceTimeoutS = 2;  // a request that hears nothing for 2 s ends
    settings.probeTimeoutS = 4;
    DownloadFailure failure = DownloadFailure::Stopped;
    const int result = download(server.url(std::string("/bad.bin") + c.query), out, nullptr, settings, nullptr, &failure);
    EXPECT_EQ(result, c.result) << c.query;
    EXPECT_EQ(failure, c.failure) << c.query;
    EXPECT_TRUE(log.contains(c.logged)) << c.query;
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
    ASSERT_EQ(download(server.url(std::string("/busy.bin") + q), dir.file("busy.bin")), 1) << q;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_TRUE(enginetest::readFile(dir.file("busy.bin")) == content);
    auto stats = server.stats();
    EXPECT_EQ(stats["status:503"] + stats["status:429"], 3) << q;
    // The three busy answers come in the first wave; nothing is asked again before 2 s.
    EXPECT_GE(seconds, 2.0) << q;
  }
}

// The number from the log line that ends the download: " Connections: at most P fetching at
// once, A kept at the end". -1 when it is missing.
std::pair<int, int> connectionFigures(const LogCapture& log) {
  const std::string mark = " Connections: at most ";
  for (const auto& line : log.lines()) {
    const size_t at = line.find(mark);
    if (at == std::string::npos) continue;
    const int peak = std::atoi(line.c_str() + at + mark.size());
    const size_t comma = line.find(", ", at);
    return {peak, comma == std::string::npos ? -1 : std::atoi(line.c_str() + comma + 2)};
  }
  return {-1, -1};
}

// The connection count follows what the server rewards. Judged by the engine's own decisions
// in its log, never by how long anything took.
TEST(Download, ConnectionsFollowWhatTheServerRewards) {
  auto& server = MisbehavingServer::instance();
  const std::string content = enginetest::randomBytes(static_cast<size_t>(8 * MiB), 61);
  enginetest::writeFile(server.root() + "/conns.bin", content);
  struct Case {
    const char* name;
    const char* query;
    bool grows;    // some probe is kept: more than ten fetch at once
    bool lowered;  // fewer than the ten it started with are kept at the end; else all ten
  };
  // How many refusals come back before the count is lowered depends on when each request
  // left, so a lowered count is only said to be below the start.
  const Case cases[] = {
      {"each connection held to 100 kB/s", "?rate=100000", true, false},
      {"one link of 1.5 MB/s that every connection shares", "?link=1500000", false, false},
      {"503 to the first requests", "?busy=3&retry_after=1", false, true},
      {"429 to the first requests", "?busy=3&status=429&retry_after=1", false, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    server.reset();
    LogCapture log;
    ASSERT_EQ(download(server.url(std::string("/conns.bin") + c.query), dir.file("conns.bin")), 1) << c.name;
    EXPECT_TRUE(enginetest::readFile(dir.file("conns.bin")) == content) << c.name;
    const std::pair<int, int> figures = connectionFigures(log);
    if (c.grows) {
      EXPECT_GE(log.count(": kept"), 1u) << c.name;
      EXPECT_GT(figures.first, 10) << c.name;
      EXPECT_GT(figures.second, 10) << c.name;
      EXPECT_LE(figures.first, 32) << c.name;
    } else {
      EXPECT_EQ(log.count(": kept"), 0u) << c.name;
      if (c.lowered) {
        EXPECT_TRUE(log.contains(" Connections: the server is busy (status 429 or 503)")) << c.name;
        EXPECT_LT(figures.second, 10) << c.name;
        EXPECT_GE(figures.second, 1) << c.name;
      } else {
        EXPECT_EQ(figures.second, 10) << c.name;
      }
    }
  }
}

// Bytes each source gave, from the lines " Source N: ADDRESS: B bytes" the download ends with.
std::vector<int64_t> bytesPerSource(const LogCapture& log) {
  std::vector<int64_t> bytes;
  const std::string mark = " Source ";
  for (const auto& line : log.lines()) {
    const size_t at = line.find(mark);
    const size_t end = line.rfind(" bytes");
    if (at == std::string::npos || end == std::string::npos || line.find(" given up:") != std::string::npos) continue;
    const size_t number = line.rfind(": ", end);
    if (number == std::string::npos) continue;
    bytes.push_back(std::stoll(line.substr(number + 2, end - number - 2)));
  }
  return bytes;
}

// Ranges come from every address that serves the file; a mirror that dies, crawls or serves
// another file leaves the download to the others.
TEST(Download, SeveralSourcesAtOnce) {
  auto& server = MisbehavingServer::instance();
  const int64_t size = 12 * MiB;
  const std::string content = enginetest::randomBytes(static_cast<size_t>(size), 71);
  enginetest::writeFile(server.root() + "/src-a.bin", content);
  enginetest::writeFile(server.root() + "/src-b.bin", content);
  enginetest::writeFile(server.root() + "/src-short.bin", content.substr(0, static_cast<size_t>(size - 1)));
  struct Case {
    const char* name;
    const char* primary;
    const char* mirror;
    int sources;          // sources that took part (a mirror left out does not)
    bool mirrorGivenUp;
    int64_t primaryAtLeast;  // bytes the first address gave at least
  };
  const Case cases[] = {
      {"a mirror killed after a third of the file", "/src-a.bin?rate=300000", "/src-b.bin?dead_after=4194304", 2, true,
       0},
      {"a crawling mirror beside a fast address", "/src-a.bin?rate=400000", "/src-b.bin?rate=20000", 2, true,
       size * 9 / 10},
      {"a mirror of another length", "/src-a.bin", "/src-short.bin", 1, false, size},
  };
  for (const auto& c : cases) {
    TempDir dir;
    server.reset();
    LogCapture log;
    CDownLoadImpl impl;
    impl.setMirrors({fromUtf8(server.url(c.mirror))});
    ASSERT_EQ(impl.SuperDownloadFile(fromUtf8(server.url(c.primary)), fromUtf8(dir.file("src.bin")), L""), 1) << c.name;
    EXPECT_TRUE(enginetest::readFile(dir.file("src.bin")) == content) << c.name;
    const std::vector<int64_t> bytes = bytesPerSource(log);
    if (c.sources == 1) {
      EXPECT_TRUE(log.contains(" left out: length " + std::to_string(size - 1))) << c.name;
      EXPECT_TRUE(bytes.empty()) << c.name;
      for (const auto& p : server.paths()) EXPECT_NE(p, "GET /src-short.bin") << c.name;
      continue;
    }
    ASSERT_EQ(bytes.size(), 2u) << c.name;
    EXPECT_EQ(bytes[0] + bytes[1], size) << c.name;
    EXPECT_GE(bytes[0], c.primaryAtLeast) << c.name;
    EXPECT_EQ(log.count(" given up: "), c.mirrorGivenUp ? 1u : 0u) << c.name;
    EXPECT_EQ(log.count("(given up)"), c.mirrorGivenUp ? 1u : 0u) << c.name;
    if (std::string(c.mirror).find("dead_after") != std::string::npos) {
      // What the mirror gave stays in the file: its ranges went on elsewhere from where they
      // stood. Fetched twice are only what a cut range's answer carried past its cut, and
      // what the mirror sent that was still on its way when the download gave it up (how much
      // that is depends on how fast this machine reads, so it is measured, not assumed).
      EXPECT_GT(bytes[1], 0) << c.name;
      EXPECT_LE(bytes[1], 4 * MiB) << c.name;
      const int64_t unread = 4 * MiB - bytes[1];
      const int64_t sent = server.stats()["body_bytes"];
      EXPECT_LE(sent - size, static_cast<int64_t>(log.count(" hands over bytes")) * MiB + unread) << c.name;
    }
  }
}

TEST(Download, SupervisionGivesUp) {
  auto& server = MisbehavingServer::instance();
  enginetest::writeFile(server.root() + "/slow.bin", enginetest::randomBytes(static_cast<size_t>(2 * MiB), 61));
  enginetest::writeFile(server.root() + "/setup_dl.exe", enginetest::randomBytes(static_cast<size_t>(2 * MiB), 62));
  struct Case {
    const char* path;
    bool connected;
    int result;
    size_t noSpeedEvents;
  };
  const Case cases[] = {
      {"/slow.bin?stall=30", true, -3, 1},
      {"/slow.bin", false, -2, 0},
      // A content-delivery address ("dl." in its path) that keeps refusing.
      {"/setup_dl.exe?busy=1000&status=403", true, -4, 1},
      // ... or whose answers keep breaking off after some bytes: slow, not failing.
      {"/setup_dl.exe?drop_after=200000", true, 1, 0},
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
    // A stop ends the running requests, it does not wait for them: the stalled server holds a
    // request for 30 s, so ending well before that shows it (with room for a loaded machine).
    EXPECT_LT(seconds, 20.0) << c.path;
    if (c.result == -4) {
      // The rule counts the ranges in flight when it fires: two tasks split into a share for
      // each worker that has asked by then, so between 1 and the ten workers.
      bool named = false;
      for (const std::string& line : log.lines()) {
        const size_t at = line.find(" ---cdn fail:");
        const size_t times = line.find(" > 3 * ", at == std::string::npos ? 0 : at);
        if (at == std::string::npos || times == std::string::npos) continue;
        const int ranges = std::atoi(line.c_str() + times + 7);
        EXPECT_GE(ranges, 1) << line;
        EXPECT_LE(ranges, 10) << line;
        named = true;
      }
      EXPECT_TRUE(named) << c.path << ": no \" ---cdn fail:... > 3 * <ranges>\" line";
    }
    EXPECT_TRUE(enginetest::exists(dir.file("slow.bin.xml"))) << c.path;
  }
}

// A content-delivery host that refuses every range ends with -4 soon, whatever the file's size:
// the count of failed requests per range would need minutes for a large file, and the stall
// limit (30 s, left at its default here) would end it with -3 first.
TEST(Download, AHostThatRefusesEveryRangeEndsWithTooManyRequestsWhateverTheSize) {
  auto& server = MisbehavingServer::instance();
  const int64_t sizes[] = {1000, 5 * MiB + 3, 64 * MiB, 1024 * MiB};
  for (int64_t size : sizes) {
    // Sparse: only the length matters, no byte is ever sent.
    const std::string name = "refused" + std::to_string(size) + "_dl.bin";
    const std::string served = server.root() + "/" + name;
    enginetest::writeFile(served, "");
    ASSERT_EQ(truncate(served.c_str(), size), 0);
    TempDir dir;
    LogCapture log;
    RecordedEvents events;
    server.reset();
    EXPECT_EQ(download(server.url("/" + name + "?busy=1000000000&status=403"), dir.file(name), &events), -4) << size;
    EXPECT_TRUE(log.contains(" ---cdn fail:")) << size;
    auto stats = server.stats();
    EXPECT_GT(stats["status:403"], 0) << size;
    EXPECT_EQ(stats["body_bytes"], 0) << size;
    std::remove(served.c_str());
  }
}

// A request cut short by silence keeps what it brought; the next one asks from there on.
TEST(Download, ARequestCutByATimeOutKeepsItsBytes) {
  auto& server = MisbehavingServer::instance();
  const std::string content = enginetest::randomBytes(static_cast<size_t>(2 * MiB), 131);
  enginetest::writeFile(server.root() + "/cut.bin", content);
  TempDir dir;
  server.reset();
  DownloadSettings settings;
  settings.workers = 1;
  settings.silenceTimeoutS = 1;
  LogCapture log;
  // The first answer stops after 300000 bytes and says nothing more for 60 s.
  ASSERT_EQ(download(server.url("/cut.bin?stall=60&stall_at=300000&stall_first=1"), dir.file("cut.bin"), nullptr,
                     settings),
            1);
  EXPECT_TRUE(enginetest::readFile(dir.file("cut.bin")) == content);
  EXPECT_TRUE(log.contains(" Curl Time out"));
  // One worker asks for both ranges at once, and again from where the bytes ended; never past
  // the last byte.
  const std::vector<std::string> expected = {"bytes=0-2097151", "bytes=300000-2097151"};
  std::vector<std::string> asked;
  for (const auto& r : server.ranges())
    if (!r.empty()) asked.push_back(r);
  EXPECT_EQ(asked, expected);
}

// "NoDownloadSpeed" is about the network: bytes that arrive count before they are written.
TEST(Download, NoDownloadSpeedOnlyWhenNothingArrives) {
  auto& server = MisbehavingServer::instance();
  const std::string content = enginetest::randomBytes(400000, 141);
  enginetest::writeFile(server.root() + "/trickle.bin", content);
  TempDir dir;
  RecordedEvents events;
  DownloadSettings settings;
  settings.workers = 1;
  settings.noSpeedEventMs = 3500;
  // 60000 bytes a second in pieces of 3000: a write batch of 256 KiB fills only every 4.4 s.
  ASSERT_EQ(download(server.url("/trickle.bin?rate=60000"), dir.file("trickle.bin"), &events, settings), 1);
  EXPECT_TRUE(enginetest::readFile(dir.file("trickle.bin")) == content);
  EXPECT_EQ(events.count("NoDownloadSpeed"), 0u);
}

// A range request that fails without a Retry-After waits before the next one, longer each time.
TEST(Download, OtherFailuresBackOffBeforeTheNextRequest) {
  auto& server = MisbehavingServer::instance();
  const std::string content = enginetest::randomBytes(5000, 151);
  enginetest::writeFile(server.root() + "/flaky.bin", content);
  TempDir dir;
  server.reset();
  DownloadSettings settings;
  settings.workers = 1;
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(download(server.url("/flaky.bin?busy=4&status=500"), dir.file("flaky.bin"), nullptr, settings), 1);
  // Pauses of 0.25, 0.5, 1 and 2 s before the second to the fifth request.
  EXPECT_GE(secondsSince(started), 3.7);
  EXPECT_EQ(server.stats()["status:500"], 4);
  EXPECT_TRUE(enginetest::readFile(dir.file("flaky.bin")) == content);
}

// A probe that fails on resume is no verdict on the stored download: it stays for the next run.
TEST(Download, AFailedProbeOnResumeKeepsTheDownload) {
  auto& server = MisbehavingServer::instance();
  const std::string content = enginetest::randomBytes(static_cast<size_t>(3 * MiB), 161);
  enginetest::writeFile(server.root() + "/kept.bin", content);
  TempDir dir;
  const std::string out = dir.file("kept.bin");
  ASSERT_EQ(download(server.url("/kept.bin"), out), 1);
  const std::string taskFile = enginetest::readFile(out + ".xml");
  struct Case {
    const char* query;
    DownloadFailure failure;
  };
  const Case cases[] = {
      {"?error_page=503", DownloadFailure::ErrorStatus},
      {"?silent=30", DownloadFailure::NoLength},
  };
  for (const auto& c : cases) {
    DownloadSettings settings;
    settings.probeTimeoutS = 2;
    DownloadFailure failure = DownloadFailure::None;
    EXPECT_EQ(download(server.url(std::string("/kept.bin") + c.query), out, nullptr, settings, nullptr, &failure), -1)
        << c.query;
    EXPECT_EQ(failure, c.failure) << c.query;
    EXPECT_TRUE(enginetest::readFile(out) == content) << c.query;
    EXPECT_EQ(enginetest::readFile(out + ".xml"), taskFile) << c.query;
  }
  server.reset();
  EXPECT_EQ(download(server.url("/kept.bin"), out), 1);
  EXPECT_EQ(server.stats()["body_bytes"], 0);  // nothing fetched again
}

// The window closes, or source selection's test time is up: the download ends at once and
// resumes later.
// A worker asks for all its tasks in one request. Bytes cut off in the middle of that request
// (the server drops the connection, or the download stops with a task file written while the
// request ran) leave every completed task done, and the next request starts where the bytes end.
TEST(Download, ARunOfTasksCutInTheMiddleResumesWhereItsBytesEnd) {
  auto& server = MisbehavingServer::instance();
  enum How { ServerDrops, StopWithMidRunTaskFile };
  struct Case {
    const char* name;
    int64_t size;
    int64_t cutAt;
    How how;
  };
  const Case cases[] = {
      {"dropped inside the third task", 4 * MiB + 123, 2 * MiB + 300000, ServerDrops},
      {"dropped inside the last, longer task", 3 * MiB - 1, 2 * MiB + 77, ServerDrops},
      {"stopped inside the third task", 4 * MiB + 123, 2 * MiB + 512 * 1024, StopWithMidRunTaskFile},
      {"stopped inside the only task", 700000, 262144, StopWithMidRunTaskFile},
  };
  DownloadSettings oneWorker;
  oneWorker.workers = 1;
  for (const auto& c : cases) {
    TempDir dir;
    const std::string content = enginetest::randomBytes(static_cast<size_t>(c.size), 201);
    enginetest::writeFile(server.root() + "/run.bin", content);
    const std::string url = server.url("/run.bin");
    const std::string out = dir.file("run.bin");
    const std::string cut = std::to_string(c.cutAt);
    const std::string whole = "bytes=0-" + std::to_string(c.size - 1);
    const std::string rest = "bytes=" + cut + "-" + std::to_string(c.size - 1);
    server.reset();
    std::vector<std::string> expected;
    if (c.how == ServerDrops) {
      ASSERT_EQ(download(url + "?drop_first=1&drop_after=" + cut, out, nullptr, oneWorker), 1) << c.name;
      expected = {whole, rest};
    } else {
      const std::string taskFile = out + ".xml";
      std::vector<std::unique_ptr<DownloadTask>> midRun;
      {
        CDownloader d(url + "?stall=60&stall_first=1&stall_at=" + cut, out, taskFile, 1);
        ASSERT_EQ(d.downloadInit(), ERR_OK) << c.name;
        d.start();
        // The request is still open (the server holds back the rest) when the file says so.
        bool seen = false;
        for (int i = 0; i < 3000 && !seen; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          CDownloadTaskManager saved(url, out, taskFile);
          saved.loadTaskInfo();
          for (const auto& t : saved.tasks()) seen = seen || t->DownloadedPos.load() == c.cutAt;
          if (seen) enginetest::writeFile(out + ".midrun", enginetest::readFile(taskFile));
        }
        ASSERT_TRUE(seen) << c.name;
        d.stop();
        d.waitDriver();
      }
      // The file written while the request ran: every task before the cut is done, none after.
      enginetest::writeFile(taskFile, enginetest::readFile(out + ".midrun"));
      CDownloadTaskManager saved(url, out, taskFile);
      saved.loadTaskInfo();
      for (const auto& t : saved.tasks()) {
        EXPECT_EQ(t->TaskStatus.load() == TASK_DONE, t->lastByte() < c.cutAt) << c.name << ", task " << t->TaskId;
        if (t->StartPos > c.cutAt) {
          EXPECT_EQ(t->DownloadedPos.load(), t->StartPos) << c.name << ", task " << t->TaskId;
        }
      }
      server.reset();
      ASSERT_EQ(download(url, out, nullptr, oneWorker), 1) << c.name;
      expected = {rest};
    }
    EXPECT_TRUE(enginetest::readFile(out) == content) << c.name;
    std::vector<std::string> asked;
    for (const auto& r : server.ranges())
      if (!r.empty()) asked.push_back(r);
    EXPECT_EQ(asked, expected) << c.name;
  }
}

// The workers connect while the length is probed; then each asks for one equal share of the
// file, whatever moment its early connection was ready.
TEST(Download, EachWorkerAsksOnceForAnEqualShare) {
  auto& server = MisbehavingServer::instance();
  const int64_t size = 3 * MiB + 77;
  const std::string content = enginetest::randomBytes(static_cast<size_t>(size), 99);
  enginetest::writeFile(server.root() + "/shares.bin", content);
  TempDir dir;
  server.reset();
  LogCapture log;
  // Paced, so that no share is done before the last worker has connected.
  ASSERT_EQ(download(server.url("/shares.bin?rate=200000"), dir.file("shares.bin")), 1);
  EXPECT_TRUE(enginetest::readFile(dir.file("shares.bin")) == content);
  EXPECT_EQ(server.stats()["heads"], 11);  // the probe and one early connection a worker
  // The first ten requests are the shares (a range that crawls may be cut later on).
  std::vector<std::pair<int64_t, int64_t>> asked;
  const std::string mark = " Request Range: (";
  for (const auto& line : log.lines()) {
    const size_t at = line.find(mark);
    if (at == std::string::npos || asked.size() == 10) continue;
    const size_t range = line.find(") ", at);
    const size_t dash = line.find('-', range);
    asked.emplace_back(std::stoll(line.substr(range + 2, dash - range - 2)), std::stoll(line.substr(dash + 1)));
  }
  ASSERT_EQ(asked.size(), 10u);
  std::sort(asked.begin(), asked.end());
  int64_t next = 0;
  int64_t smallest = size;
  int64_t largest = 0;
  for (const auto& a : asked) {
    EXPECT_EQ(a.first, next);
    const int64_t last = std::min(a.second, size - 1);
    smallest = std::min(smallest, last + 1 - a.first);
    largest = std::max(largest, last + 1 - a.first);
    next = last + 1;
  }
  EXPECT_EQ(next, size);
  EXPECT_LE(largest - smallest, 64 * 1024 + 4096);
}

// The first request crawls; the other worker, done with its own share, takes over the far
// half of the crawling range (again and again), and the task file never claims bytes that are
// not in the file, also while a range is split.
TEST(Download, AnIdleWorkerTakesOverTheFarHalfOfACrawlingRange) {
  auto& server = MisbehavingServer::instance();
  const int64_t size = 2 * MiB + 5;
  const std::string content = enginetest::randomBytes(static_cast<size_t>(size), 88);
  enginetest::writeFile(server.root() + "/crawl.bin", content);
  const std::string url = server.url("/crawl.bin?rate=100000&rate_first=1");
  for (const bool stopOnceCut : {false, true}) {
    const char* name = stopOnceCut ? "stopped once cut, then resumed" : "to the end";
    TempDir dir;
    const std::string out = dir.file("crawl.bin");
    const std::string taskFile = out + ".xml";
    server.reset();
    LogCapture log;
    {
      CDownloader d(url, out, taskFile, 2);
      ASSERT_EQ(d.downloadInit(), ERR_OK) << name;
      d.start();
      if (stopOnceCut) {
        for (int i = 0; i < 3000 && !log.contains(" hands over bytes "); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // ...and the request for the part handed over has reached the server.
        auto ranged = [&] {
          size_t n = 0;
          for (const auto& r : server.ranges()) n += r.rfind("bytes=", 0) == 0;
          return n;
        };
        for (int i = 0; i < 3000 && ranged() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        d.stop();
      }
      d.waitDriver();
    }
    EXPECT_TRUE(log.contains(" hands over bytes ")) << name;
    // One share a worker, the file's two tasks; every later request took over a part inside one.
    std::vector<int64_t> starts;
    for (const auto& r : server.ranges())
      if (r.rfind("bytes=", 0) == 0) starts.push_back(std::stoll(r.substr(6)));
    ASSERT_GE(starts.size(), 3u) << name;
    std::sort(starts.begin(), starts.begin() + 2);
    EXPECT_EQ(starts[0], 0) << name;
    EXPECT_EQ(starts[1], MiB) << name;
    for (size_t i = 2; i < starts.size(); ++i) {
      EXPECT_NE(starts[i] % MiB, 0) << name << ", request " << i;
    }

    CDownloadTaskManager saved(url, out, taskFile);
    saved.loadTaskInfo();
    const std::string written = enginetest::readFile(out);
    for (const auto& t : saved.tasks()) {
      // The last task's EndPos is the length itself.
      const int64_t complete = t->EndPos == size ? size : t->EndPos + 1;
      const int64_t end = t->TaskStatus.load() == TASK_DONE ? complete : t->DownloadedPos.load();
      ASSERT_LE(end, static_cast<int64_t>(written.size())) << name << ", task " << t->TaskId;
      EXPECT_TRUE(written.compare(static_cast<size_t>(t->StartPos), static_cast<size_t>(end - t->StartPos), content,
                                  static_cast<size_t>(t->StartPos), static_cast<size_t>(end - t->StartPos)) == 0)
          << name << ", task " << t->TaskId;
    }
    if (stopOnceCut) {
      server.reset();
      ASSERT_EQ(download(server.url("/crawl.bin"), out), 1) << name;
    }
    EXPECT_TRUE(enginetest::readFile(out) == content) << name;
  }
}

TEST(Download, AStopFromAnotherThreadEndsSoonAndResumes) {
  auto& server = MisbehavingServer::instance();
  const std::string content = enginetest::randomBytes(static_cast<size_t>(8 * MiB), 171);
  enginetest::writeFile(server.root() + "/stopped.bin", content);
  enum When { OnceBytesAreWritten, WhileWaitingForTheWriteLock, DuringSetUp };
  struct Case {
    const char* query;
    When when;
  };
  const Case cases[] = {
      {"?rate=300000", OnceBytesAreWritten},
      {"?rate=300000", WhileWaitingForTheWriteLock},
      {"?silent=60", DuringSetUp},
  };
  for (const auto& c : cases) {
    TempDir dir;
    server.reset();
    // Another download of this process holds the write lock.
    qv::platform::TimedLock& otherWriter = CThreadManager::writeLock();
    if (c.when == WhileWaitingForTheWriteLock) otherWriter.lock();
    const std::string out = dir.file("stopped.bin");
    RecordedProgress progress;
    CDownLoadImpl impl(nullptr, &progress);
    int result = 0;
    DownloadFailure failure = DownloadFailure::None;
    std::chrono::steady_clock::time_point ended;
    qv::platform::Thread worker;
    ASSERT_TRUE(worker.start([&] {
      result = impl.SuperDownloadFile(fromUtf8(server.url(std::string("/stopped.bin") + c.query)), fromUtf8(out), L"");
      failure = impl.lastFailure();
      ended = std::chrono::steady_clock::now();
    }));
    if (c.when == OnceBytesAreWritten) {
      ASSERT_TRUE(progress.started.waitFor(60000)) << c.query;
    } else if (c.when == WhileWaitingForTheWriteLock) {
      // A worker has a full batch to write once more than 256 KiB came for one range.
      for (int i = 0; i < 3000 && server.stats()["body_bytes"] < 1000000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));  // any moment of the probe will do
    }
    const auto asked = std::chrono::steady_clock::now();
    impl.requestStop();
    worker.join();
    if (c.when == WhileWaitingForTheWriteLock) otherWriter.unlock();
    EXPECT_EQ(result, -1) << c.query;
    EXPECT_EQ(failure, DownloadFailure::Stopped) << c.query;
    // Well under the time any request or probe limit would take.
    EXPECT_LT(std::chrono::duration<double>(ended - asked).count(), 5.0) << c.query;
    // The same object stays stopped.
    EXPECT_EQ(impl.SuperDownloadFile(fromUtf8(server.url("/stopped.bin")), fromUtf8(out), L""), -1) << c.query;
    if (c.when == OnceBytesAreWritten) {
      ASSERT_TRUE(enginetest::exists(out + ".xml"));
      server.reset();
      // One worker: no range is cut, so nothing in flight is lost and the count is exact.
      DownloadSettings oneWorker;
      oneWorker.workers = 1;
      ASSERT_EQ(download(server.url("/stopped.bin"), out, nullptr, oneWorker), 1);
      EXPECT_TRUE(enginetest::readFile(out) == content);
      EXPECT_LT(server.stats()["body_bytes"], static_cast<int64_t>(content.size()));
    }
  }
}

// A length far beyond what the product record says is refused before any range is asked.
TEST(Download, ALengthBeyondTwiceTheExpectedSizeIsRefused) {
  auto& server = MisbehavingServer::instance();
  const std::string content = enginetest::randomBytes(static_cast<size_t>(3 * MiB), 181);
  enginetest::writeFile(server.root() + "/sized.bin", content);
  struct Case {
    int64_t expected;
    int result;
  };
  const Case cases[] = {{MiB, -1}, {3 * MiB / 2, 1}, {0, 1}};
  for (const auto& c : cases) {
    TempDir dir;
    server.reset();
    LogCapture log;
    DownloadSettings settings;
    settings.expectedSize = c.expected;
    DownloadFailure failure = DownloadFailure::Stopped;
    EXPECT_EQ(download(server.url("/sized.bin"), dir.file("sized.bin"), nullptr, settings, nullptr, &failure), c.result)
        << c.expected;
    if (c.result == -1) {
      EXPECT_EQ(failure, DownloadFailure::NoLength);
      EXPECT_TRUE(log.contains("beyond the bound 2097152"));
      EXPECT_EQ(server.stats()["ranged_gets"], 0);
    }
  }
}

TEST(Download, AverageSpeedAndPathsInAnyScript) {
  TempDir dir;
  const std::string content = enginetest::randomBytes(static_cast<size_t>(MiB + 3), 71);
  enginetest::writeFile(Nginx::instance().root() + "/u.bin", content);
  const std::string out = dir.file("\xd0\x90\xd0\xbd\xd0\xbd\xd0\xb0 \xe4\xb8\x8b\xe8\xbd\xbd.bin");
  ASSERT_EQ(download(Nginx::instance().url("/u.bin"), out), 1);
  EXPECT_TRUE(enginetest::readFile(out) == content);
  EXPECT_TRUE(enginetest::exists(out + ".xml"));
}

// A file past 4 GiB (sparse on both sides): 64-bit offsets all the way. Every range but the
// last is stored as done (the output file holds them, as a hole), so only the last one travels.
TEST(Download, FilesBeyondFourGibibytes) {
  auto& server = MisbehavingServer::instance();
  const int64_t length = 4 * 1024 * MiB + 5;
  const std::string tail = enginetest::randomBytes(static_cast<size_t>(2 * MiB + 5), 111);
  const std::string served = server.root() + "/huge.bin";
  {
    std::FILE* f = std::fopen(served.c_str(), "wb");
    ASSERT_NE(f, nullptr);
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
    ASSERT_EQ(m.TasksCount, 4096);
    EXPECT_EQ(m.tasks().back()->StartPos, 4095 * MiB);
    EXPECT_EQ(m.tasks().back()->EndPos, length);
    for (size_t i = 0; i + 1 < m.tasks().size(); ++i) {
      m.tasks()[i]->DownloadedPos = m.tasks()[i]->EndPos;
      m.tasks()[i]->TaskStatus = TASK_DONE;
    }
    ASSERT_TRUE(m.saveTaskInfo());
    std::FILE* f = std::fopen(out.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ftruncate(fileno(f), m.tasks().back()->StartPos), 0);
    std::fclose(f);
  }
  ASSERT_EQ(download(url, out), 1);
  std::FILE* f = std::fopen(out.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(fseeko(f, 0, SEEK_END), 0);
  EXPECT_EQ(ftello(f), length);
  std::string got(2 * MiB + 5, '\0');
  ASSERT_EQ(fseeko(f, length - static_cast<int64_t>(got.size()), SEEK_SET), 0);
  ASSERT_EQ(std::fread(&got[0], 1, got.size(), f), got.size());
  std::fclose(f);
  // Only the last range was fetched: the bytes before it are the hole the test left.
  EXPECT_TRUE(got.substr(got.size() - MiB - 5) == tail.substr(tail.size() - MiB - 5));
  EXPECT_TRUE(got.substr(0, MiB) == std::string(MiB, '\0'));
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
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));

  struct Case {
    std::string path, md5, md5Extra;
    int result;
    std::string record;
  };
  const Case cases[] = {
      {empty, "0123", "", 0, "1.0.0.0###d41d8cd98f00b204e9800998ecf8427e"},
      {empty, "", "d41d8cd98f00b204e9800998ecf8427e", 1, "1.0.0.0###d41d8cd98f00b204e9800998ecf8427e"},
      {big, bigDigest, "", 1, "1.0.0.0###" + bigDigest},  // several chunks
      {big, " " + upper + " ", "", 1, "1.0.0.0###" + bigDigest},  // hex text: case and blanks do not count
      {big, "", "", 0, "1.0.0.0###" + bigDigest},
  };
  CDownLoadImpl impl;
  for (const auto& c : cases) {
    EXPECT_EQ(impl.checkMD5(fromUtf8(c.path), fromUtf8(c.md5), fromUtf8(c.md5Extra), L"1.0.0.0"), c.result)
        << c.path << c.md5;
    EXPECT_EQ(enginetest::readFile(c.path + ".db"), c.record);
  }
  // Again: the same record, rewritten.
  EXPECT_EQ(impl.checkMD5(fromUtf8(big), L"", L"", L"1.0.0.0"), 0);
  EXPECT_EQ(enginetest::readFile(big + ".db"), "1.0.0.0###" + bigDigest);
}

TEST(CheckMD5, AMissingFileReportsItsErrorAndWritesNoRecord) {
  TempDir dir;
  LogCapture log;
  CDownLoadImpl impl;
  EXPECT_EQ(impl.checkMD5(fromUtf8(dir.file("missing.exe")), L"", L"", L"1"), 2);
  EXPECT_TRUE(log.contains(" [Error] : Error opening file " + dir.file("missing.exe") + " ErrorCode 2"));
  EXPECT_FALSE(enginetest::exists(dir.file("missing.exe.db")));
}

}  // namespace

namespace kinds {

// Every report of one download, for what the display would show.
struct Reports : IDownloadProgressReceiver {
  void ShowDownloadProgress(int64_t done, int64_t total) override {
    std::lock_guard<std::mutex> lock(m);
    values.push_back(done);
    totals.push_back(total);
    if (stopAt > 0 && done >= stopAt && impl) impl->requestStop();
  }
  std::vector<int64_t> all() {
    std::lock_guard<std::mutex> lock(m);
    return values;
  }
  std::mutex m;
  std::vector<int64_t> values;
  std::vector<int64_t> totals;
  int64_t stopAt = 0;  // asks the download to stop once this many bytes have arrived
  CDownLoadImpl* impl = nullptr;
};

// The byte ranges the server was asked for since its last reset, as [first, last].
std::vector<std::pair<int64_t, int64_t>> askedRanges(const MisbehavingServer& server) {
  std::vector<std::pair<int64_t, int64_t>> out;
  for (const auto& r : server.ranges()) {
    if (r.rfind("bytes=", 0) != 0) continue;
    const size_t dash = r.find('-');
    out.emplace_back(std::stoll(r.substr(6, dash - 6)), std::stoll(r.substr(dash + 1)));
  }
  return out;
}

}  // namespace kinds

// Servers of every kind, each with files of the sizes that matter: the file arrives intact
// or the download fails clearly, never a wrong file called complete. The server answers 400 to
// any range past the last byte, so no request may ask for one.
TEST(Download, EveryKindOfServerGivesTheFileOrAClearFailure) {
  enum Start { Fresh, ResumedAfterAStop };
  struct Case {
    const char* name;
    int64_t size;
    const char* query;         // switches of the test server (strict_end is always on)
    Start start;
    const char* firstQuery;    // the first run's switches, for a resumed download
    int result;
    DownloadFailure failure;
    const char* logged;        // "" for nothing in particular
  };
  const int64_t big = 5 * MiB + 3;
  const Case cases[] = {
      {"1 byte", 1, "", Fresh, "", 1, DownloadFailure::None, ""},
      {"1000 bytes", 1000, "", Fresh, "", 1, DownloadFailure::None, ""},
      {"1 MiB - 1", MiB - 1, "", Fresh, "", 1, DownloadFailure::None, ""},
      {"1 MiB", MiB, "", Fresh, "", 1, DownloadFailure::None, ""},
      {"1 MiB + 1", MiB + 1, "", Fresh, "", 1, DownloadFailure::None, ""},
      {"runs of tasks that reach the last one", big, "", Fresh, "", 1, DownloadFailure::None, ""},
      {"resumed, runs carried into the last task", big, "", ResumedAfterAStop, "&rate=400000", 1,
       DownloadFailure::None, " Load tasks from file success!"},
      {"0 bytes", 0, "", Fresh, "", -1, DownloadFailure::EmptyFile, "The file on the server is empty"},
      {"ignores ranges, 1 byte", 1, "&ignore_range=1", Fresh, "", 1, DownloadFailure::None, ""},
      {"ignores ranges, 1000 bytes", 1000, "&ignore_range=1", Fresh, "", 1, DownloadFailure::None, ""},
      {"ignores ranges, 1 MiB + 1", MiB + 1, "&ignore_range=1", Fresh, "", 1, DownloadFailure::None,
       " The server ignores ranges: one connection"},
      {"ignores ranges", big, "&ignore_range=1", Fresh, "", 1, DownloadFailure::None,
       " The server ignores ranges: one connection"},
      {"ignores ranges, resumed", big, "&ignore_range=1", ResumedAfterAStop, "&rate=400000", 1, DownloadFailure::None,
       "the file comes again from byte 0"},
      {"ignores ranges, resumed from its own stream", big, "&ignore_range=1", ResumedAfterAStop,
       "&ignore_range=1&rate=1000000", 1, DownloadFailure::None, "the file comes again from byte 0"},
      {"starts ignoring ranges half-way", big, "&ignore_range_after=4&rate=1000000&rate_first=4", Fresh, "", 1,
       DownloadFailure::None, " The server ignores ranges: one connection"},
      {"ignores ranges, whole file of another length", big, "&ignore_range=1&length=5242883", Fresh, "", -1,
       DownloadFailure::RangeRefused, "Range refused: status 200"},
      {"body shorter than its length", MiB + 1, "&short_body=1000", Fresh, "", -3, DownloadFailure::None, ""},
      {"ignores ranges, body shorter than its length", MiB + 1, "&ignore_range=1&short_body=1000", Fresh, "", -1,
       DownloadFailure::Incomplete, "answers end before the end of the file"},
  };
  auto& server = MisbehavingServer::instance();
  for (const auto& c : cases) {
    TempDir dir;
    const std::string name = "kind" + std::to_string(c.size) + ".bin";
    const std::string content = enginetest::randomBytes(static_cast<size_t>(c.size), static_cast<uint32_t>(c.size + 7));
    enginetest::writeFile(server.root() + "/" + name, content);
    // "length=" makes the probe see one byte more than the file holds.
    const bool longer = std::string(c.query).find("length=") != std::string::npos;
    if (longer) enginetest::writeFile(server.root() + "/" + name, content.substr(0, content.size() - 1));
    const std::string out = dir.file(name);
    const std::string base = "/" + name + "?strict_end=1";
    DownloadSettings settings;
    settings.stallLimitMs = 4000;
    settings.silenceTimeoutS = 2;
    std::string stoppedRecord;  // the task file the stopped run left, shown when the resume goes wrong
    if (c.start == ResumedAfterAStop) {
      kinds::Reports first;
      CDownLoadImpl impl(nullptr, &first, settings);
      first.impl = &impl;
      first.stopAt = 2 * MiB + 12345;  // inside the third range
      EXPECT_EQ(impl.SuperDownloadFile(fromUtf8(server.url(base + c.firstQuery)), fromUtf8(out), L""), -1) << c.name;
      EXPECT_EQ(impl.lastFailure(), DownloadFailure::Stopped) << c.name;
      ASSERT_TRUE(enginetest::exists(out + ".xml")) << c.name;
      stoppedRecord = enginetest::readFile(out + ".xml");
    }
    server.reset();
    LogCapture log;
    kinds::Reports reports;
    CDownLoadImpl impl(nullptr, &reports, settings);
    const int result = impl.SuperDownloadFile(fromUtf8(server.url(base + c.query)), fromUtf8(out), L"");
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(impl.lastFailure(), c.failure) << c.name;
    if (*c.logged && !log.contains(c.logged)) {
      std::string lines;
      for (const std::string& line : log.lines()) lines += line + "\n";
      ADD_FAILURE() << c.name << ": no \"" << c.logged << "\" in the log\n"
                    << (stoppedRecord.empty() ? "" : "task file after the stop:\n" + stoppedRecord + "\n") << "log:\n"
                    << lines;
    }
    // No range past the last byte, whatever the server did.
    for (const auto& r : kinds::askedRanges(server)) {
      EXPECT_LE(r.second, c.size - 1) << c.name << ": asked " << r.first << "-" << r.second;
      EXPECT_LE(r.first, r.second) << c.name;
    }
    EXPECT_EQ(server.stats()["status:400"], 0) << c.name;
    const std::vector<int64_t> shown = reports.all();
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << c.name << ": progress went back";
    for (int64_t v : shown) EXPECT_LE(v, c.size) << c.name;
    if (c.result == 1) {
      EXPECT_TRUE(enginetest::readFile(out) == content) << c.name;
      ASSERT_FALSE(shown.empty()) << c.name;
      EXPECT_EQ(shown.back(), c.size) << c.name;
    } else if (c.size > 0) {
      // Whatever is in the file, the download did not call it complete.
      EXPECT_NE(result, 1) << c.name;
    }
  }
}

// On a slow link the progress moves as bytes arrive, long before a write batch fills.
TEST(Download, ProgressMovesAsBytesArriveOnASlowLink) {
  auto& server = MisbehavingServer::instance();
  const int64_t size = 400000;
  const std::string content = enginetest::randomBytes(static_cast<size_t>(size), 77);
  enginetest::writeFile(server.root() + "/slowlink.bin", content);
  TempDir dir;
  kinds::Reports reports;
  DownloadSettings settings;
  settings.workers = 1;
  CDownLoadImpl impl(nullptr, &reports, settings);
  // 80 KB/s: the first write batch (256 KiB) is full only after more than 3 s.
  ASSERT_EQ(impl.SuperDownloadFile(fromUtf8(server.url("/slowlink.bin?rate=80000")), fromUtf8(dir.file("s.bin")), L""),
            1);
  EXPECT_TRUE(enginetest::readFile(dir.file("s.bin")) == content);
  const std::vector<int64_t> shown = reports.all();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), size);
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  std::vector<int64_t> beforeBatch;
  for (int64_t v : shown)
    if (v > 0 && v < 262144 && (beforeBatch.empty() || beforeBatch.back() != v)) beforeBatch.push_back(v);
  EXPECT_GE(beforeBatch.size(), 10u) << "steps shown before the first batch was written";
}

// A download stopped at any moment (before any batch is written, with batches half full, at a
// task's border, half-way with ranges shared between workers) resumes and fetches only what is
// missing: the two runs together fetch at most the file plus one write batch per worker.
TEST(Download, AResumeAfterAStopAtAnyMomentFetchesOnlyWhatIsMissing) {
  struct Case {
    const char* name;
    int workers;
    int64_t stopAt;  // bytes arrived when the stop is asked for
    bool piecesStored;  // the task file keeps parts of ranges that other workers fetched
  };
  const Case cases[] = {
      {"before the first batch", 10, 1, false},
      {"batches half full", 10, 600000, false},
      {"at a task border", 1, MiB, false},
      {"half-way, ranges shared", 10, 4 * MiB, true},
      {"three quarters in", 10, 6 * MiB, false},
  };
  auto& server = MisbehavingServer::instance();
  const int64_t size = 8 * MiB + 5;
  const std::string content = enginetest::randomBytes(static_cast<size_t>(size), 191);
  enginetest::writeFile(server.root() + "/anymoment.bin", content);
  for (const auto& c : cases) {
    TempDir dir;
    const std::string out = dir.file("anymoment.bin");
    DownloadSettings settings;
    settings.workers = c.workers;
    server.reset();
    {
      kinds::Reports first;
      CDownLoadImpl impl(nullptr, &first, settings);
      first.impl = &impl;
      first.stopAt = c.stopAt;
      // Paced, so that the stop comes while every worker is inside its share: the last stop
      // leaves about 2 MiB, some 0.4 s of this pace, against reports every 50 ms.
      EXPECT_EQ(impl.SuperDownloadFile(fromUtf8(server.url("/anymoment.bin?rate=500000")), fromUtf8(out), L""), -1)
          << c.name;
      EXPECT_EQ(impl.lastFailure(), DownloadFailure::Stopped) << c.name;
    }
    if (c.piecesStored) {
      EXPECT_NE(enginetest::readFile(out + ".xml").find("<Piece>"), std::string::npos) << c.name;
    }
    CDownLoadImpl impl(nullptr, nullptr, settings);
    ASSERT_EQ(impl.SuperDownloadFile(fromUtf8(server.url("/anymoment.bin")), fromUtf8(out), L""), 1) << c.name;
    EXPECT_TRUE(enginetest::readFile(out) == content) << c.name;
    const int64_t served = server.stats()["body_bytes"];
    EXPECT_LE(served, size + c.workers * 262144) << c.name << ": bytes served over both runs";
  }
}

// SHA-256 through the same chunked reading as the MD5 check, across chunk boundaries.
TEST(ChunkedHash, Sha256OfEmptyOneChunkAndSeveralChunks) {
  TempDir dir;
  const struct {
    std::string content, hex;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"test", "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"},
      // One mebibyte and a byte of "a": the reader hands over two chunks.
      {std::string(MiB + 1, 'a'), "4a3f0c0c213adea174f9a3d4c13177315b588bdb2e9c1012d3d0bf0453ca0f6a"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file("f.bin");
    enginetest::writeFile(path, c.content);
    qv::platform::InputFile in;
    ASSERT_EQ(in.open(path), 0u);
    qv::platform::Sha256 sha;
    ASSERT_EQ(sha.acquire(), 0u);
    ASSERT_EQ(sha.create(), 0u);
    EXPECT_EQ(hashFileChunks(in, sha).step, ChunkedHashResult::OK);
    qv::platform::Sha256::Digest digest{};
    ASSERT_EQ(sha.finish(digest), 0u);
    char hex[65] = {};
    for (size_t i = 0; i < digest.size(); ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    EXPECT_EQ(std::string(hex), c.hex) << c.content.size();
  }
}
