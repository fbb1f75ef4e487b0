// The analytics client: one per process. Events are queued and sent one by one by a background
// worker through the reporting object, or sent at once on the caller's thread when they must
// leave before the process ends. Every event carries the build's custom dimensions, built
// from the context current when it is sent.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "IWebLog.h"

#ifdef _WIN32
namespace qv::platform {
class ProxyFinder;
}
// The reporting object of the analytics events (DestroyExportObj destroys it; null when memory
// is short): the build's settings, its posts through the proxy `proxies` names for each
// address (null: libcurl's own choice).
IWebLog* CreateEventReportingObject(std::shared_ptr<qv::platform::ProxyFinder> proxies);
#endif

struct EventRecord {
  std::string category;
  std::string action;
  std::string label;
};

class CUserLog {
 public:
  using WebLogPtr = std::unique_ptr<IWebLog, void (*)(IWebLog*)>;

  struct Options {
    std::string versionText;  // the executable's file version, "%d.%d.%d.%d"
    std::string trackingId;
    std::chrono::milliseconds lockWait{200};
    std::chrono::milliseconds idlePoll{500};
    // How long shutdown waits for the worker to leave the network. A worker still busy then
    // is left to end on its own, keeping what it uses alive.
    std::chrono::milliseconds shutdownWait{25000};
  };

  // The single client, made on first use (safe against concurrent first calls): version text
  // from this executable's version resource, reporting object from CreateEventReportingObject
  // with the system's proxy finder.
  static CUserLog& instance();

  // A client of its own (the single instance is one of these); starts the worker at once.
  // `webLog` may be null: immediate sends then fail and queued events are dropped.
  CUserLog(WebLogPtr webLog, Options options);
  // Shutdown: nothing is sent after it; events still queued are discarded.
  ~CUserLog();
  CUserLog(const CUserLog&) = delete;
  CUserLog& operator=(const CUserLog&) = delete;

  // Queued (immediate false): returns 0 whether or not the event could be queued.
  // Immediate: the result of SendEvent (0, -1, -2, -3), or -1 without a reporting object.
  int send(const std::string& category, const std::string& action, const std::string& label, bool immediate);

  // Sends what is still queued, in order, on the caller's thread, for a process about to end
  // without a window (shutdown drops the queue); gives up after `bound`.
  void flush(std::chrono::milliseconds bound);

  // The product context: site id, download URL (ANSI code page) and product name (UTF-8).
  void setContext(int siteId, const std::string& downloadUrl, const std::string& productName);
#ifdef _WIN32
  // The same from the product record's wide texts.
  void setContext(int siteId, const std::wstring& downloadUrl, const std::wstring& productName);
#endif

  const std::string& versionText() const;

 private:
  struct Shared;
  static void workerMain(std::shared_ptr<Shared> shared);

  std::shared_ptr<Shared> shared_;
  std::thread worker_;
};
