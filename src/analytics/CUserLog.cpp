#include "analytics/CUserLog.h"

#include <new>

#include "analytics/EventDimensions.h"
#include "platform/TimedLock.h"

namespace {
constexpr char kApplicationName[] = "Downloader";
}

// Everything the worker touches lives here, so that a worker still inside a request at
// shutdown never outlives what it uses.
struct CUserLog::Shared {
  Shared(WebLogPtr log, Options opts) : webLog(std::move(log)), options(std::move(opts)) {}

  WebLogPtr webLog;
  const Options options;

  // "UserLogMutex": guards `queue`. Only this process's threads share the queue, so the lock is
  // this process's own: a machine-wide name would let anyone hold it.
  qv::platform::TimedLock queueLock;
  std::deque<EventRecord> queue;

  std::mutex contextMutex;
  int siteId = 0;
  std::string downloadUrl;
  std::string productName;

  // One connection handle: sends go through it one at a time.
  std::mutex sendMutex;

  std::atomic<bool> stop{false};
  std::mutex wakeMutex;
  std::condition_variable wake;  // stop requested, or the worker has ended
  bool workerEnded = false;

  std::string dimensions() {
    std::lock_guard<std::mutex> lock(contextMutex);
    return eventdims::DimensionText(options.versionText, siteId, downloadUrl, productName);
  }

  int sendNow(const EventRecord& e) {
    const std::string dims = dimensions();
    return webLog->SendEvent(options.trackingId.c_str(), kApplicationName, options.versionText.c_str(),
                             e.category.c_str(), e.action.c_str(), e.label.c_str(), dims.c_str());
  }

  void enqueue(EventRecord e) {
    if (!queueLock.try_lock_for(options.lockWait)) return;  // dropped, as the caller never waits longer
    try {
      queue.push_back(std::move(e));
    } catch (const std::bad_alloc&) {
      // dropped like an event that met a busy lock
    }
    queueLock.unlock();
  }

  // True and the head record when one could be taken; false when the queue was empty or busy.
  enum class Take { Got, Empty, Busy };
  Take takeHead(EventRecord& out) {
    if (!queueLock.try_lock_for(options.lockWait)) return Take::Busy;
    Take result = Take::Empty;
    if (!queue.empty()) {
      out = std::move(queue.front());
      queue.pop_front();
      result = Take::Got;
    }
    queueLock.unlock();
    return result;
  }

  void pause(std::chrono::milliseconds d) {
    std::unique_lock<std::mutex> lock(wakeMutex);
    wake.wait_for(lock, d, [this] { return stop.load(); });
  }
};

CUserLog::CUserLog(WebLogPtr webLog, Options options)
    : shared_(std::make_shared<Shared>(std::move(webLog), std::move(options))) {
  worker_ = std::thread(&CUserLog::workerMain, shared_);
}

CUserLog::~CUserLog() {
  {
    std::lock_guard<std::mutex> lock(shared_->wakeMutex);
    shared_->stop = true;
  }
  shared_->wake.notify_all();
  bool ended = false;
  {
    std::unique_lock<std::mutex> lock(shared_->wakeMutex);
    ended = shared_->wake.wait_for(lock, shared_->options.shutdownWait, [this] { return shared_->workerEnded; });
  }
  if (ended) {
    worker_.join();
  } else {
    worker_.detach();  // it holds its own reference to the shared state and ends by itself
  }
}

void CUserLog::workerMain(std::shared_ptr<Shared> s) {
  if (s->webLog) {
    // Lets the reporting object settle the installation identity before the first event.
    for (int attempt = 0; attempt < 3 && !s->stop; ++attempt) {
      const char* guid = nullptr;
      const char* userId = nullptr;
      if (s->webLog->GetUserIdentity(&guid, &userId) == 0) break;
    }
  }
  s->enqueue({"DownloaderInfo00", "launchDownloader001", ""});

  while (!s->stop) {
    EventRecord record;
    // Taken and sent under the send lock, so a flush never overtakes a record in hand.
    std::unique_lock<std::mutex> lock(s->sendMutex);
    const Shared::Take taken = s->takeHead(record);
    if (taken == Shared::Take::Busy) continue;
    if (taken == Shared::Take::Empty) {
      lock.unlock();
      s->pause(s->options.idlePoll);
      continue;
    }
    if (!s->webLog) continue;  // nothing can carry it
    if (s->stop) break;
    s->sendNow(record);  // a failed event is not retried
  }

  {
    std::lock_guard<std::mutex> lock(s->wakeMutex);
    s->workerEnded = true;
  }
  s->wake.notify_all();
}

int CUserLog::send(const std::string& category, const std::string& action, const std::string& label,
                   bool immediate) {
  if (!immediate) {
    shared_->enqueue({category, action, label});
    return 0;
  }
  if (!shared_->webLog) return -1;
  std::lock_guard<std::mutex> lock(shared_->sendMutex);
  return shared_->sendNow({category, action, label});
}

void CUserLog::flush(std::chrono::milliseconds bound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < until) {
    // Taken under the send lock, as the worker takes them: the order stays the queue's.
    std::lock_guard<std::mutex> lock(shared_->sendMutex);
    EventRecord record;
    const Shared::Take taken = shared_->takeHead(record);
    if (taken == Shared::Take::Empty || !shared_->webLog) return;
    if (taken == Shared::Take::Busy) continue;  // the take itself waited for the lock
    shared_->sendNow(record);
  }
}

void CUserLog::setContext(int siteId, const std::string& downloadUrl, const std::string& productName) {
  std::lock_guard<std::mutex> lock(shared_->contextMutex);
  shared_->siteId = siteId;
  shared_->downloadUrl = downloadUrl;
  shared_->productName = productName;
}

const std::string& CUserLog::versionText() const { return shared_->options.versionText; }
