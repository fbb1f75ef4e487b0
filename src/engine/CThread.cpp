/*
 * Drives one worker's loop on its own thread: assignRun and connectAhead store the work, set the
 * state to run and signal the wake event; procedure runs it, moves back to idle and signals the
 * done event; quit makes the loop return.
 */
#include "engine/CThread.h"

#include <utility>

CThread::CThread(qv::platform::TimedLock* mutex, qv::platform::WakeEvent* doneEvent)
    : writeMutex(mutex), doneEvent_(doneEvent) {}

// Quit comes first so that a loop asleep on its wake event wakes and returns before join.
CThread::~CThread() {
  quit();
  join();
}

int CThread::run() {
  aheadUrl_ = nullptr;
  return 1;
}

bool CThread::start() {
  return wakeEvent.valid() && thread_.start([this] { procedure(); });
}

void CThread::assignTask(DownloadTask* t) { assignRun({t}); }

void CThread::assignRun(std::vector<DownloadTask*> run) {
  run_ = std::move(run);
  runAt_ = 0;
  task = run_.empty() ? nullptr : run_.front();
  state = STATE_RUN;
  wakeEvent.signal();
}

void CThread::connectAhead(const std::string& url, bool fresh) {
  aheadUrl_ = &url;
  aheadFresh_ = fresh;
  ahead_ = true;
  assignRun({});
}

void CThread::endConnectAhead() { ahead_ = false; }

void CThread::quit() {
  state = STATE_QUIT;
  wakeEvent.signal();
}

void CThread::join() { thread_.join(); }

void CThread::procedure() {
  for (;;) {
    const int32_t s = state.load();
    if (s == STATE_IDLE) {
      wakeEvent.wait();
      continue;
    }
    if (s == STATE_QUIT) return;
    run();
    // Back to idle unless someone asked us to quit meanwhile.
    int32_t expected = STATE_RUN;
    // A quit set during run() stays as it is, so the next pass returns.
    state.compare_exchange_strong(expected, STATE_IDLE);
    if (doneEvent_) doneEvent_->signal();
  }
}
