/*
 * Owns every worker in workers_ and keeps each started one in either idle_ or busy_. Assignments
 * and connect-ahead requests move workers from the back of idle_ to busy_. reclaim moves those
 * whose state went back to idle the other way. All workers share the process-wide write lock and
 * the pool's done event, which waitForWorker waits on.
 */
#include "engine/CThreadManager.h"

#include <algorithm>

CThreadManager::~CThreadManager() { shutdownWorkers(); }

qv::platform::TimedLock& CThreadManager::writeLock() {
  // A function-local static gives one lock for the whole process, made on first use.
  static qv::platform::TimedLock lock;
  return lock;
}

int CThreadManager::createThreads(int count) {
  int started = 0;
  for (int i = 0; i < count; ++i) {
    if (addWorker(std::make_unique<CThread>(&writeMutex, &workerDone_))) ++started;
  }
  return started;
}

bool CThreadManager::addWorker(std::unique_ptr<CThread> worker) {
  // A worker whose thread did not start is destroyed here and never listed.
  if (!worker->start()) return false;
  idle_.push_back(worker.get());
  workers_.push_back(std::move(worker));
  return true;
}

int CThreadManager::assignToIdle(DownloadTask* task) { return assignToIdle(std::vector<DownloadTask*>{task}); }

int CThreadManager::assignToIdle(std::vector<DownloadTask*> run) {
  if (idle_.empty() || run.empty()) return 0;
  CThread* worker = idle_.back();
  idle_.pop_back();
  worker->assignRun(std::move(run));
  busy_.push_back(worker);
  return 1;
}

size_t CThreadManager::freeCount() const {
  size_t n = idle_.size();
  for (CThread* w : busy_) n += w->connectingAhead() ? 1 : 0;
  return n;
}

size_t CThreadManager::workingCount() const {
  size_t n = 0;
  for (CThread* w : busy_) n += w->connectingAhead() ? 0 : 1;
  return n;
}

CThread* CThreadManager::connectOneAhead(const std::string& url, size_t limit) {
  // With no idle worker, one more is made only while fewer than limit exist, and createThreads(1)
  // can still fail to start it.
  if (idle_.empty() && (workers_.size() >= limit || createThreads(1) != 1)) return nullptr;
  CThread* w = idle_.back();
  idle_.pop_back();
  w->connectAhead(url, true);
  busy_.push_back(w);
  return w;
}

void CThreadManager::connectAhead(const std::string& url) {
  for (CThread* w : idle_) {
    w->connectAhead(url);
    busy_.push_back(w);
  }
  idle_.clear();
}

CThread* CThreadManager::busiest() const {
  CThread* most = nullptr;
  int64_t left = 0;
  for (CThread* w : busy_) {
    const int64_t l = w->bytesLeft();
    if (l > left) {
      left = l;
      most = w;
    }
  }
  return most;
}

void CThreadManager::reclaim() {
  // Busy workers stay in front in their order; those back to idle end their connect-ahead and move
  // to idle_.
  auto done = std::stable_partition(busy_.begin(), busy_.end(),
                                    [](const CThread* w) { return w->getState() != CThread::STATE_IDLE; });
  for (auto w = done; w != busy_.end(); ++w) (*w)->endConnectAhead();
  idle_.insert(idle_.end(), done, busy_.end());
  busy_.erase(done, busy_.end());
}

void CThreadManager::stopIdle() {
  for (CThread* w : idle_) w->quit();
}

void CThreadManager::shutdownWorkers() {
  for (auto& w : workers_) w->quit();
  for (auto& w : workers_) w->join();
  idle_.clear();
  busy_.clear();
  workers_.clear();
}
