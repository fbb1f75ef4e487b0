// The analytics client with the real reporting object, against the stand-in collector.
#include <windows.h>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "analytics/CUserLog.h"
#include "StubControl.h"
#include "TestSupport.h"
#include "analytics/UserLogVersion.h"
#include "WebLog.h"
#include "WebLogExports.h"
#include "platform/Proxy.h"
#include "krovlin_build_config.h"

namespace {

using namespace std::chrono_literals;

constexpr char kBootstrap[] = "/downloads/service/softwarelog.txt";

// The deleter deletes through the concrete weblog::WebLog type, since CUserLog holds only an
// IWebLog pointer.
std::unique_ptr<CUserLog> makeClient() {
  CUserLog::Options o;
  o.versionText = "1.0.0.0";
  o.trackingId = KROVLIN_TRACKING_ID;
  o.idlePoll = 50ms;
  return std::make_unique<CUserLog>(
      CUserLog::WebLogPtr(new weblog::WebLog(), [](IWebLog* w) { delete static_cast<weblog::WebLog*>(w); }), o);
}

std::string field(const std::string& body, const std::string& key) {
  const std::string k = "&" + key + "=";
  const size_t at = body.find(k);
  if (at == std::string::npos) return "<none>";
  const size_t end = body.find('&', at + k.size());
  return body.substr(at + k.size(), end == std::string::npos ? std::string::npos : end - at - k.size());
}

class UserLogWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(stubs::reset()) << "stand-in services are not running";
    // A slow bootstrap file keeps the worker in its identity step for about 1.5 s.
    ASSERT_TRUE(stubs::set(kBootstrap, {"", 404, 0, 503, "", 500}));
  }
  // Removes HKLM\SOFTWARE\GuidGuid13 after each test so the next one starts without it.
  void TearDown() override { RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\GuidGuid13"); }
};

// Three events are queued before setContext, yet all four requests carry its values, so context is
// applied when an event is sent, not when it is queued; a fourth event, launchDownloader001,
// follows setContext. cd4 shows the encoding: é is UTF-8 C3 A9, percent-encoded, and the space
// becomes +.
TEST_F(UserLogWinTest, QueuedEventsCarryTheContextOfTheirSending) {
  auto client = makeClient();
  client->send("CrashRate", "Start", "", false);
  client->send("PC", "SysOS", "Windows 10 64bit", false);
  client->send("Download", "1.Launch", "", false);
  client->setContext(116, std::wstring(L"http://dl.example/krovlin.exe"), std::wstring(L"Krovlin \u00e9"));
  const auto hits = stubs::waitForRequests("/collect", 4);
  ASSERT_EQ(hits.size(), 4u);
  const char* actions[] = {"Start", "SysOS", "1.Launch", "launchDownloader001"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(field(hits[i].body, "ea"), actions[i]);
    EXPECT_EQ(field(hits[i].body, "cd1"), "1.0.0.0");
    EXPECT_EQ(field(hits[i].body, "cd2"), "PPC");
    EXPECT_EQ(field(hits[i].body, "cd3"), "ZQNET");
    EXPECT_EQ(field(hits[i].body, "cd4"), "Krovlin+%C3%A9");
    EXPECT_EQ(field(hits[i].body, "tid"), KROVLIN_TRACKING_ID);
  }
  EXPECT_EQ(field(hits[1].body, "el"), "Windows+10+64bit");
  EXPECT_EQ(field(hits[3].body, "ec"), "DownloaderInfo00");
}

// The immediate send returns 0 with exactly one request at the collector, so it left ahead of the
// queued 1.Launch, and its cd3 is 0 because no context is set yet.
TEST_F(UserLogWinTest, ImmediateEventLeavesBeforeQueuedOnes) {
  auto client = makeClient();
  client->send("Download", "1.Launch", "", false);
  EXPECT_EQ(client->send("CrashRate", "Close", "", true), 0);
  ASSERT_EQ(stubs::requests("/collect").size(), 1u);
  const auto hits = stubs::waitForRequests("/collect", 3);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(field(hits[0].body, "ea"), "Close");
  EXPECT_EQ(field(hits[0].body, "cd3"), "0");  // no context yet
  EXPECT_EQ(field(hits[1].body, "ea"), "1.Launch");
  EXPECT_EQ(field(hits[2].body, "ea"), "launchDownloader001");

  // Once the collector's answer is changed, the same immediate send returns -1.
  ASSERT_TRUE(stubs::set("/collect", {"", 200}));
  EXPECT_EQ(client->send("CrashRate", "Close", "", true), -1);
}

// Three queued sends and two immediate ones from two threads; each request must end at the
// collector before the next starts.
TEST_F(UserLogWinTest, SendsReachTheCollectorOneAfterTheOther) {
  ASSERT_TRUE(stubs::set(kBootstrap, {"", 404}));
  ASSERT_TRUE(stubs::set("/collect", {"GIF89a", 200, 0, 503, "", 150}));
  auto client = makeClient();
  for (int i = 0; i < 3; ++i) client->send("Q", "queued" + std::to_string(i), "", false);
  std::thread a([&] { client->send("I", "a", "", true); });
  std::thread b([&] { client->send("I", "b", "", true); });
  a.join();
  b.join();
  const auto hits = stubs::waitForRequests("/collect", 6);
  ASSERT_EQ(hits.size(), 6u);
  for (size_t i = 1; i < hits.size(); ++i) {
    // Up to 5 ms of overlap between one request's recorded end and the next one's start is
    // tolerated.
    EXPECT_LE(hits[i - 1].endMs, hits[i].startMs + 5) << "requests " << i - 1 << " and " << i << " overlap";
  }
}

// The events' reporting object asks the proxy finder for the collector's address and goes
// the way it answers: through a proxy where nothing listens the event is lost, directly it
// arrives.
class RecordingFinder final : public qv::platform::ProxyFinder {
 public:
  explicit RecordingFinder(std::string answer) : answer_(std::move(answer)) {}
  // Records every URL it is asked about under the lock and returns the same answer each time.
  std::string proxyFor(const std::string& url) override {
    std::lock_guard<std::mutex> lock(mutex_);
    asked_.push_back(url);
    return answer_;
  }
  std::vector<std::string> asked() {
    std::lock_guard<std::mutex> lock(mutex_);
    return asked_;
  }

 private:
  const std::string answer_;
  std::mutex mutex_;
  std::vector<std::string> asked_;
};

// A proxy answer where nothing listens makes the immediate send return -1 and nothing arrive; an
// empty answer sends directly, returns 0 and one request arrives. Either way the finder is asked
// once, for the collector's URL.
TEST_F(UserLogWinTest, EventsGoTheWayTheProxyFinderSays) {
  ASSERT_TRUE(stubs::set(kBootstrap, {"", 404}));
  CUserLog::Options o;
  o.versionText = "1.0.0.0";
  o.trackingId = KROVLIN_TRACKING_ID;
  struct Case {
    std::string proxy;
    int result;
    size_t arrived;
  } cases[] = {{"127.0.0.1:1", -1, 0u}, {"", 0, 1u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proxy);
    ASSERT_TRUE(stubs::reset());
    auto finder = std::make_shared<RecordingFinder>(c.proxy);
    {
      // The client lives only in this scope, so it is destroyed before the requests are counted.
      CUserLog client(CUserLog::WebLogPtr(CreateEventReportingObject(finder), &DestroyExportObj), o);
      EXPECT_EQ(client.send("CrashRate", "Close", "", true), c.result);
    }
    EXPECT_EQ(stubs::requests("/collect").size(), c.arrived);
    EXPECT_EQ(finder->asked(), std::vector<std::string>{KROVLIN_COLLECTOR_URL});
  }
}

TEST_F(UserLogWinTest, ShutdownDiscardsWhatIsQueued) {
  {
    auto client = makeClient();
    client->send("A", "queued", "", false);
    // Destroyed while the worker is still in its identity step.
  }
  // Gives any late send time to reach the collector before checking that none did.
  Sleep(300);
  EXPECT_TRUE(stubs::requests("/collect").empty());
}

// The version text read from the built installer beside the test must match the build's; the test
// program has no version resource, so its own reads empty.
TEST(UserLogVersion, ComesFromTheExecutablesVersionResource) {
  EXPECT_EQ(ReadFileVersionText(testsupport::besideThisTest(KROVLIN_SETUP_EXE)), KROVLIN_VERSION_TEXT);
  EXPECT_EQ(ReadOwnVersionText(), "");  // the test program carries none
}

}  // namespace
