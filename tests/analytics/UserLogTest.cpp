// The analytics client over a recording reporting object: queue order, immediate sends,
// context applied at send time, serialised sends and shutdown.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analytics/CUserLog.h"
#include "analytics/UserLogEngineEvents.h"

namespace {

using namespace std::chrono_literals;

// Drives CUserLog over RecordingWebLog, an IWebLog that records every SendEvent and can keep
// GetUserIdentity blocked until the test releases it. Holding the identity step keeps the client's
// worker waiting, so a test can queue events, release it, then wait for the sends and check their
// order and fields. Queued events leave in the order they were given, followed by
// "launchDownloader001". Immediate events go out at once and return SendEvent's result. One mutex
// and condition variable let tests wait, for up to 5 s, on counts of sends or identity calls.
struct Sent {
  std::string tid, an, av, ec, ea, el, dims;
};

class RecordingWebLog final : public IWebLog {
 public:
  int AddUserLog(int, int, const char*, int, int, int, const char*, const char*, int, int) override { return -1; }
  // Each call is counted and wakes any waiter, then blocks while identity is held; the first
  // identityFailures_ calls return -1, so with 1 failure, call 1 fails and call 2 succeeds.
  int GetUserIdentity(const char** guid, const char** userId) override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++identityCalls_;
    cv_.notify_all();
    cv_.wait(lock, [this] { return identityOpen_; });
    if (identityCalls_ <= identityFailures_) return -1;
    *guid = "G";
    *userId = "1001";
    return 0;
  }
  int QueryTools(const char**, int, int) override { return -1; }
  int QueryDownloader(const char**, int, int, int) override { return -1; }
  int ReportLog(int, const char*, const char*, const char*) override { return -1; }
  int SendEvent(const char* tid, const char* an, const char* av, const char* ec, const char* ea, const char* el,
                const char* dims) override {
    // exchange returns the earlier value, so true means another SendEvent was still inside; the
    // sleep widens that window to make overlap visible.
    if (inSend_.exchange(true)) overlapped_ = true;
    std::this_thread::sleep_for(sendDuration_);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sent_.push_back({tid, an, av, ec, ea, el, dims});
    }
    inSend_ = false;
    cv_.notify_all();
    return result_;
  }

  // Tests call this before the client exists, so no thread can be waiting on identityOpen_ yet.
  void holdIdentity() { identityOpen_ = false; }
  void releaseIdentity() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      identityOpen_ = true;
    }
    cv_.notify_all();
  }
  // Returns false when the limit passes first, so an ASSERT fails instead of hanging.
  bool waitForSends(std::size_t n, std::chrono::milliseconds limit = 5s) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return sent_.size() >= n; });
  }
  bool waitForIdentityCalls(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, 5s, [&] { return identityCalls_ >= n; });
  }
  std::vector<Sent> sent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }
  std::vector<std::string> actions() {
    std::vector<std::string> out;
    for (const auto& s : sent()) out.push_back(s.ea);
    return out;
  }

  int identityFailures_ = 0;
  int result_ = 0;
  std::chrono::milliseconds sendDuration_{0};
  std::atomic<bool> overlapped_{false};
  int identityCalls_ = 0;
  bool released_ = false;

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool identityOpen_ = true;
  std::vector<Sent> sent_;
  std::atomic<bool> inSend_{false};
};

class UserLogTest : public ::testing::Test {
 protected:
  // The deleter does nothing because web_ belongs to the fixture and must outlive the client.
  std::unique_ptr<CUserLog> make(std::string version = "1.0.0.0") {
    CUserLog::Options o;
    o.versionText = std::move(version);
    o.trackingId = "UA-TEST-1";
    o.idlePoll = 20ms;
    o.shutdownWait = 5s;
    return std::make_unique<CUserLog>(CUserLog::WebLogPtr(&web_, [](IWebLog*) {}), o);
  }
  RecordingWebLog web_;
};

TEST_F(UserLogTest, QueuedEventsLeaveInOrderAfterTheLaunchEvent) {
  web_.holdIdentity();
  auto log = make();
  // Waiting for the first identity call ensures the worker is blocked there, so the sends below
  // pile up in the queue.
  ASSERT_TRUE(web_.waitForIdentityCalls(1));
  EXPECT_EQ(log->send("CrashRate", "Start", "", false), 0);
  EXPECT_EQ(log->send("PC", "SysOS", "Windows 10 64bit", false), 0);
  EXPECT_EQ(log->send("Download", "1.Launch", "", false), 0);
  web_.releaseIdentity();
  ASSERT_TRUE(web_.waitForSends(4));
  EXPECT_EQ(web_.actions(), (std::vector<std::string>{"Start", "SysOS", "1.Launch", "launchDownloader001"}));
  const Sent first = web_.sent()[0];
  EXPECT_EQ(first.tid, "UA-TEST-1");
  EXPECT_EQ(first.an, "Downloader");
  EXPECT_EQ(first.av, "1.0.0.0");
  EXPECT_EQ(first.ec, "CrashRate");
  EXPECT_EQ(first.dims, "&cd1=1.0.0.0&cd2=SEO&cd3=0&cd4=");
  EXPECT_EQ(web_.sent()[3].ec, "DownloaderInfo00");
}

TEST_F(UserLogTest, ImmediateEventOvertakesTheQueueAndReturnsTheResult) {
  web_.holdIdentity();
  auto log = make();
  ASSERT_TRUE(web_.waitForIdentityCalls(1));
  log->send("Download", "1.Launch", "", false);
  // A distinctive result proves the immediate call returns SendEvent's value, and one recorded
  // send shows the queued event is still waiting.
  web_.result_ = -3;
  EXPECT_EQ(log->send("CrashRate", "Close", "", true), -3);
  ASSERT_EQ(web_.sent().size(), 1u);
  EXPECT_EQ(web_.sent()[0].ea, "Close");
  web_.result_ = 0;
  web_.releaseIdentity();
  ASSERT_TRUE(web_.waitForSends(3));
  EXPECT_EQ(web_.actions(), (std::vector<std::string>{"Close", "1.Launch", "launchDownloader001"}));
}

TEST_F(UserLogTest, ContextIsTakenWhenTheEventIsSentNotWhenQueued) {
  web_.holdIdentity();
  auto log = make();
  ASSERT_TRUE(web_.waitForIdentityCalls(1));
  log->send("CrashRate", "Start", "", false);
  log->setContext(106, "http://dl.example/Krovlin_SARN_1.exe", "Krovlin \xc3\xa9");
  web_.releaseIdentity();
  ASSERT_TRUE(web_.waitForSends(1));
  // Context is set after the event was queued, yet the dims carry the new values, so context is
  // read at send time.
  EXPECT_EQ(web_.sent()[0].dims, "&cd1=1.0.0.0&cd2=PPC&cd3=Sarn&cd4=Krovlin \xc3\xa9");
}

TEST_F(UserLogTest, IdentityIsAskedAtMostThreeTimes) {
  web_.identityFailures_ = 5;
  auto log = make();
  ASSERT_TRUE(web_.waitForSends(1));
  // Five failures still stop after three calls and the launch event goes out; below, one failure
  // means exactly two calls.
  EXPECT_EQ(web_.identityCalls_, 3);
  EXPECT_EQ(web_.actions(), std::vector<std::string>{"launchDownloader001"});

  RecordingWebLog second;
  second.identityFailures_ = 1;
  CUserLog::Options o;
  o.versionText = "1";
  o.idlePoll = 20ms;
  CUserLog log2(CUserLog::WebLogPtr(&second, [](IWebLog*) {}), o);
  ASSERT_TRUE(second.waitForSends(1));
  EXPECT_EQ(second.identityCalls_, 2);
}

TEST_F(UserLogTest, SendsNeverOverlapOnTheOneConnection) {
  web_.sendDuration_ = 30ms;
  auto log = make();
  // Four queued, six immediate from two threads and the launch event make 11 sends; overlapped_
  // staying false shows that no two SendEvent calls ran at once.
  for (int i = 0; i < 4; ++i) log->send("Q", "queued" + std::to_string(i), "", false);
  std::thread a([&] {
    for (int i = 0; i < 3; ++i) log->send("I", "a" + std::to_string(i), "", true);
  });
  std::thread b([&] {
    for (int i = 0; i < 3; ++i) log->send("I", "b" + std::to_string(i), "", true);
  });
  a.join();
  b.join();
  ASSERT_TRUE(web_.waitForSends(11));
  EXPECT_FALSE(web_.overlapped_);
}

TEST_F(UserLogTest, EngineEventsGoThroughTheClient) {
  web_.holdIdentity();
  auto log = make();
  ASSERT_TRUE(web_.waitForIdentityCalls(1));
  // The sink is used only through IEngineEvents, so results and labels such as "CDN" are checked
  // through that interface.
  UserLogEngineEvents sink(*log);
  IEngineEvents& engine = sink;
  EXPECT_EQ(engine.send("Download", "3.Downloading...", "CDN", false), 0);
  web_.result_ = -1;
  EXPECT_EQ(engine.send("CrashRate", "Close", "", true), -1);
  web_.result_ = 0;
  web_.releaseIdentity();
  ASSERT_TRUE(web_.waitForSends(3));
  EXPECT_EQ(web_.actions(), (std::vector<std::string>{"Close", "3.Downloading...", "launchDownloader001"}));
  EXPECT_EQ(web_.sent()[1].el, "CDN");
}

TEST(UserLogWithoutReportingObject, ImmediateFailsQueuedIsDropped) {
  CUserLog::Options o;
  o.versionText = "1.0.0.0";
  o.idlePoll = 10ms;
  // With no reporting object, an immediate send returns -1, while a queued one still returns 0 and
  // is dropped.
  CUserLog log(CUserLog::WebLogPtr(nullptr, [](IWebLog*) {}), o);
  EXPECT_EQ(log.send("CrashRate", "Close", "", true), -1);
  EXPECT_EQ(log.send("CrashRate", "Start", "", false), 0);
}

TEST_F(UserLogTest, ShutdownDiscardsWhatIsStillQueuedAndReleasesTheObject) {
  web_.holdIdentity();
  std::thread opener;
  {
    CUserLog::Options o;
    o.versionText = "1.0.0.0";
    o.idlePoll = 20ms;
    // This deleter marks released_, so the check after the scope shows the client handed the
    // object back.
    CUserLog log(CUserLog::WebLogPtr(&web_, [](IWebLog* w) { static_cast<RecordingWebLog*>(w)->released_ = true; }),
                 o);
    ASSERT_TRUE(web_.waitForIdentityCalls(1));
    log.send("A", "never", "", false);
    EXPECT_EQ(log.send("A", "sent", "", true), 0);
    // Releasing identity 50 ms later lets the worker's blocked call return while the client is
    // being stopped.
    opener = std::thread([&] {
      std::this_thread::sleep_for(50ms);
      web_.releaseIdentity();
    });
    // Leaving the scope stops the client while the identity step still holds the worker.
  }
  opener.join();
  EXPECT_TRUE(web_.released_);
  // One identity call and only "sent" recorded show that shutdown did not retry identity and
  // dropped the queued "never".
  EXPECT_EQ(web_.identityCalls_, 1);
  EXPECT_EQ(web_.actions(), std::vector<std::string>{"sent"});
}

}  // namespace
