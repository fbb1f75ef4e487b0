// The output file's side of a download: writes the disk refuses, too little room, claims that
// must survive a crash, and the task file of an older download.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/DownLoadImpl.h"
#include "engine/TaskFileStore.h"
#include "EngineTestSupport.h"
#include "platform/File.h"
#include "platform/Thread.h"
#include "platform/Utf8.h"

namespace {

using enginetest::MisbehavingServer;
using enginetest::MiB;
using enginetest::TempDir;
using qv::platform::fromUtf8;

// Writes at or past `limit` fail with `code`, as a full disk (or a file system that holds no
// larger file) fails them; what lies before it is written. failed counts the failed writes
// (the download owns the seam and ends it; the count stays with the test).
class FailingOutput : public qv::platform::OutputFile {
 public:
  FailingOutput(int64_t limit, uint32_t code, std::atomic<int>& failed) : limit_(limit), code_(code), failed_(failed) {}
  size_t writeAt(int64_t offset, const void* data, size_t size, uint32_t* error) override {
    const int64_t room = std::max<int64_t>(0, limit_ - offset);
    if (static_cast<int64_t>(size) <= room) return OutputFile::writeAt(offset, data, size, error);
    const size_t before = OutputFile::writeAt(offset, data, static_cast<size_t>(room), error);
    ++failed_;
    *error = code_;
    return before;
  }

 private:
  int64_t limit_;
  uint32_t code_;
  std::atomic<int>& failed_;
};

// The bytes each stored range claims in the file, as [first, end) pairs.
std::vector<std::pair<int64_t, int64_t>> claims(const std::string& taskFile, int64_t length) {
  TaskFileStore::Contents stored;
  TaskFileError error;
  std::vector<std::pair<int64_t, int64_t>> out;
  if (!TaskFileStore(taskFile).read(&stored, &error)) return out;
  for (const auto& t : stored.tasks) {
    const int64_t last = std::min(t->EndPos, length - 1);
    const int64_t pos = t->DownloadedPos.load();
    const bool done = t->TaskStatus.load() == TASK_DONE || pos == t->EndPos;
    const int64_t end = done ? last + 1 : pos;
    if (end > t->StartPos) out.emplace_back(t->StartPos, end);
  }
  for (const auto& p : stored.pieces)
    if (p.pos > p.start) out.emplace_back(p.start, p.pos);
  return out;
}

int64_t claimedBytes(const std::vector<std::pair<int64_t, int64_t>>& ranges) {
  int64_t sum = 0;
  for (const auto& r : ranges) sum += r.second - r.first;
  return sum;
}

// Every claimed byte is the server's byte in the file.
bool claimsHold(const std::vector<std::pair<int64_t, int64_t>>& ranges, const std::string& file,
                const std::string& content) {
  for (const auto& r : ranges) {
    const size_t at = static_cast<size_t>(r.first);
    const size_t n = static_cast<size_t>(r.second - r.first);
    if (file.size() < at + n || file.compare(at, n, content, at, n) != 0) return false;
  }
  return true;
}

// Ends a download that nothing else ends, after a bound far beyond any event a test waits for:
// a fault shows as a failed check instead of a test that never ends.
class Watchdog {
 public:
  Watchdog(CDownLoadImpl& impl, uint32_t ms) {
    thread_.start([this, &impl, ms] {
      if (!done_.waitFor(ms)) {
        fired_ = true;
        impl.requestStop();
      }
    });
  }
  ~Watchdog() {
    done_.signal();
    thread_.join();
  }
  bool fired() const { return fired_.load(); }

 private:
  qv::platform::WakeEvent done_;
  std::atomic<bool> fired_{false};
  qv::platform::Thread thread_;
};

TEST(WriteFailure, EndsTheDownloadWithItsOwnReasonAndKeepsWhatWasWritten) {
  auto& server = MisbehavingServer::instance();
  const std::string content = enginetest::randomBytes(static_cast<size_t>(8 * MiB + 77), 301);
  enginetest::writeFile(server.root() + "/full.bin", content);
  struct Case {
    const char* name;
    uint32_t code;
    DownloadFailure failure;
    int64_t limit;
    int workers;
    const char* query;
  };
  const Case cases[] = {
      {"disk full", ENOSPC, DownloadFailure::DiskFull, 3 * MiB + 4321, 1, ""},
      {"quota", EDQUOT, DownloadFailure::DiskFull, 2 * MiB, 1, ""},
      {"file too large", EFBIG, DownloadFailure::FileTooLarge, 5 * MiB, 1, ""},
      {"other write error", EIO, DownloadFailure::WriteError, MiB + 1, 1, ""},
      {"disk full, ten workers", ENOSPC, DownloadFailure::DiskFull, 5 * MiB + 1, 10, ""},
      // Not blamed on the server's answers ending early.
      {"disk full, one stream", ENOSPC, DownloadFailure::DiskFull, 3 * MiB + 5, 1, "&ignore_range=1"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string out = dir.file("full.bin");
    server.reset();
    std::atomic<int> failedWrites{0};
    int made = 0;
    DownloadSettings settings;
    settings.workers = c.workers;
    // Far beyond the time the test may take: only the failed write can end the download.
    settings.stallLimitMs = 600000;
    settings.makeOutput = [&] {
      ++made;
      return std::make_unique<FailingOutput>(c.limit, c.code, failedWrites);
    };
    int result = 0;
    {
      CDownLoadImpl impl(nullptr, nullptr, settings);
      Watchdog watchdog(impl, 120000);
      result = impl.SuperDownloadFile(fromUtf8(server.url(std::string("/full.bin?rate=4000000") + c.query)),
                                      fromUtf8(out), L"");
      EXPECT_FALSE(watchdog.fired()) << c.name;
      EXPECT_EQ(impl.lastFailure(), c.failure) << c.name;
      EXPECT_EQ(impl.lastSystemError(), c.code) << c.name;
    }
    EXPECT_EQ(result, CDownLoadImpl::kFailed) << c.name;
    ASSERT_EQ(made, 1);
    // Each worker meets the full disk at most once: no range is asked for again.
    EXPECT_GE(failedWrites.load(), 1) << c.name;
    EXPECT_LE(failedWrites.load(), c.workers) << c.name;

    // What was written before the limit is claimed for the next run, and holds.
    const auto claimed = claims(out + ".xml", static_cast<int64_t>(content.size()));
    const std::string file = enginetest::readFile(out);
    EXPECT_TRUE(claimsHold(claimed, file, content)) << c.name;
    for (const auto& r : claimed) EXPECT_LE(r.second, c.limit) << c.name;
    if (c.workers == 1) {
      EXPECT_EQ(claimedBytes(claimed), c.limit) << c.name;
    }

    // With room again, the next run fetches only what is missing.
    server.reset();
    DownloadSettings resume;
    resume.workers = 1;
    CDownLoadImpl again(nullptr, nullptr, resume);
    ASSERT_EQ(again.SuperDownloadFile(fromUtf8(server.url("/full.bin")), fromUtf8(out), L""), 1) << c.name;
    EXPECT_TRUE(enginetest::readFile(out) == content) << c.name;
    // A request the worker gives up on and asks again (a busy machine can make one look
    // stalled) may bring what was in flight twice; the claimed bytes (over 1 MiB in every
    // case) are never fetched again.
    const int64_t missing = static_cast<int64_t>(content.size()) - claimedBytes(claimed);
    EXPECT_GE(server.stats()["body_bytes"], missing) << c.name;
    EXPECT_LE(server.stats()["body_bytes"], missing + MiB / 4) << c.name;
  }
}

// Once the length is known, a disk without room for the missing bytes ends the download
// before any range is asked for; with just enough room it goes ahead.
TEST(WriteFailure, TooLittleRoomForTheRestEndsBeforeAnyRangeIsFetched) {
  auto& server = MisbehavingServer::instance();
  const std::string content = enginetest::randomBytes(static_cast<size_t>(3 * MiB + 5), 303);
  enginetest::writeFile(server.root() + "/room.bin", content);
  const int64_t size = static_cast<int64_t>(content.size());
  struct Case {
    int64_t free;
    int result;
  };
  const Case cases[] = {{size - 1, CDownLoadImpl::kFailed}, {size, CDownLoadImpl::kComplete}};
  for (const auto& c : cases) {
    TempDir dir;
    server.reset();
    std::string askedFor;
    DownloadSettings settings;
    settings.freeSpace = [&](const std::string& folder, int64_t* bytes) {
      askedFor = folder;
      *bytes = c.free;
      return true;
    };
    CDownLoadImpl impl(nullptr, nullptr, settings);
    EXPECT_EQ(impl.SuperDownloadFile(fromUtf8(server.url("/room.bin")), fromUtf8(dir.file("room.bin")), L""),
              c.result)
        << c.free;
    EXPECT_EQ(askedFor, dir.path());
    EXPECT_EQ(impl.lastBytesNeeded(), size);
    EXPECT_EQ(impl.lastBytesFree(), c.free);
    if (c.result == CDownLoadImpl::kFailed) {
      EXPECT_EQ(impl.lastFailure(), DownloadFailure::DiskFull);
      EXPECT_EQ(impl.lastSystemError(), 0u);
      EXPECT_LE(server.stats()["body_bytes"], 1);  // a probe's first byte at most
    }
  }
}

// Loses, at a simulated crash, every byte written since the last flush (the page cache of a
// machine that loses power), while the file keeps its length. The crash comes at a flush that
// finds unflushed bytes while a task file claims some: the task file and the output as the
// disk would hold them are copied to crashedOutput (+ ".xml"), and the download carries on.
struct CrashRecord {
  int flushes = 0;
  int64_t lost = 0;  // bytes the crash took back
};

class CrashingOutput : public qv::platform::OutputFile {
 public:
  CrashingOutput(std::string taskFile, std::string crashedOutput, int64_t length, CrashRecord& record)
      : taskFile_(std::move(taskFile)), crashed_(std::move(crashedOutput)), length_(length), record_(record) {}

  bool open(const std::string& path) override {
    path_ = path;
    if (!OutputFile::open(path)) return false;
    durable_ = enginetest::readFile(path);
    return true;
  }
  uint32_t flush() override {
    std::lock_guard<std::mutex> lock(m_);
    ++record_.flushes;
    const std::string now = enginetest::readFile(path_);
    if (record_.lost == 0 && now != durable_ && enginetest::exists(taskFile_) &&
        claimedBytes(claims(taskFile_, length_)) > 0) {
      std::string disk = durable_;
      disk.resize(now.size(), '\0');
      for (size_t i = 0; i < now.size(); ++i) record_.lost += disk[i] != now[i];
      enginetest::writeFile(crashed_ + ".xml", enginetest::readFile(taskFile_));
      enginetest::writeFile(crashed_, disk);
    }
    const uint32_t rc = OutputFile::flush();
    // What a flush found in the file is on the disk (writes that come meanwhile as well).
    durable_ = now;
    return rc;
  }

 private:
  std::string taskFile_;
  std::string crashed_;
  int64_t length_;
  std::string path_;
  std::mutex m_;
  std::string durable_;
  CrashRecord& record_;
};

TEST(Durability, BytesLostInACrashAreNeverCountedByTheNextRun) {
  auto& server = MisbehavingServer::instance();
  const std::string content = enginetest::randomBytes(static_cast<size_t>(8 * MiB + 3), 307);
  enginetest::writeFile(server.root() + "/crash.bin", content);
  const int workerCounts[] = {1, 4};
  for (int workers : workerCounts) {
    TempDir dir;
    const std::string out = dir.file("crash.bin");
    const std::string crashed = dir.file("crashed.bin");
    CrashRecord record;
    DownloadSettings settings;
    settings.workers = workers;
    settings.makeOutput = [&] {
      return std::make_unique<CrashingOutput>(out + ".xml", crashed, static_cast<int64_t>(content.size()), record);
    };
    // Paced to about 3 MB/s in all, so that the download takes seconds and the task file,
    // saved once a second, is written on the way.
    const std::string paced = "/crash.bin?rate=" + std::to_string(3000000 / workers);
    CDownLoadImpl impl(nullptr, nullptr, settings);
    ASSERT_EQ(impl.SuperDownloadFile(fromUtf8(server.url(paced)), fromUtf8(out), L""), 1);
    ASSERT_GT(record.lost, 0) << "no flush found unflushed bytes under a task file that claims some ("
                              << record.flushes << " flushes)";
    // The task file left by the crash claims only bytes the disk kept...
    const auto claimed = claims(crashed + ".xml", static_cast<int64_t>(content.size()));
    EXPECT_GT(claimedBytes(claimed), 0);
    EXPECT_TRUE(claimsHold(claimed, enginetest::readFile(crashed), content)) << workers;
    // ...so the next run, resuming from it, ends with the server's file.
    DownloadSettings resume;
    resume.workers = workers;
    CDownLoadImpl again(nullptr, nullptr, resume);
    ASSERT_EQ(again.SuperDownloadFile(fromUtf8(server.url("/crash.bin")), fromUtf8(crashed), L""), 1) << workers;
    EXPECT_TRUE(enginetest::readFile(crashed) == content) << workers;
  }
}

// Remembers whether the task file was still there when the output was first changed.
struct WatchRecord {
  std::atomic<bool> changed{false};
  std::atomic<bool> taskFileWasThere{false};
};

class WatchedOutput : public qv::platform::OutputFile {
 public:
  WatchedOutput(std::string taskFile, WatchRecord& record) : taskFile_(std::move(taskFile)), record_(record) {}
  size_t writeAt(int64_t offset, const void* data, size_t size, uint32_t* error) override {
    note();
    return OutputFile::writeAt(offset, data, size, error);
  }
  bool truncate(int64_t size) override {
    note();
    return OutputFile::truncate(size);
  }

 private:
  void note() {
    if (record_.changed.exchange(true)) return;
    record_.taskFileWasThere = enginetest::exists(taskFile_) || enginetest::exists(taskFile_ + ".tmp");
  }
  std::string taskFile_;
  WatchRecord& record_;
};

// A new length means a new file: the old task file goes before the output is cut or written,
// so a kill in between can never let the old length's claims cover the new file's bytes.
TEST(Durability, AFreshDownloadRemovesTheStaleTaskFileBeforeTouchingTheOutput) {
  auto& server = MisbehavingServer::instance();
  const std::string older = enginetest::randomBytes(static_cast<size_t>(3 * MiB), 311);
  const std::string newer = enginetest::randomBytes(static_cast<size_t>(5 * MiB + 9), 313);
  TempDir dir;
  const std::string out = dir.file("fresh.bin");
  enginetest::writeFile(server.root() + "/fresh.bin", older);
  ASSERT_EQ(CDownLoadImpl().SuperDownloadFile(fromUtf8(server.url("/fresh.bin")), fromUtf8(out), L""), 1);
  ASSERT_TRUE(enginetest::exists(out + ".xml"));
  enginetest::writeFile(out + ".xml.tmp", "left by a kill");

  enginetest::writeFile(server.root() + "/fresh.bin", newer);
  WatchRecord record;
  DownloadSettings settings;
  settings.makeOutput = [&] { return std::make_unique<WatchedOutput>(out + ".xml", record); };
  CDownLoadImpl impl(nullptr, nullptr, settings);
  ASSERT_EQ(impl.SuperDownloadFile(fromUtf8(server.url("/fresh.bin")), fromUtf8(out), L""), 1);
  ASSERT_TRUE(record.changed.load());
  EXPECT_FALSE(record.taskFileWasThere.load());
  EXPECT_TRUE(enginetest::readFile(out) == newer);
}

}  // namespace
