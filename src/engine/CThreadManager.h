// The pool of worker threads: an idle list and a busy list, both last in, first out, and the
// write lock shared by all workers. Used by the download driver's thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/CThread.h"
#include "platform/Thread.h"

class CThreadManager {
 public:
  CThreadManager() = default;
  virtual ~CThreadManager();
  CThreadManager(const CThreadManager&) = delete;
  CThreadManager& operator=(const CThreadManager&) = delete;

  // Creates and starts count workers; returns how many were started.
  virtual int createThreads(int count);

  int assignToIdle(DownloadTask* task);
  int assignToIdle(std::vector<DownloadTask*> run);
  size_t idleCount() const { return idle_.size(); }
  // Busy workers that fetch (not those still connecting ahead).
  size_t workingCount() const;
  size_t workerCount() const { return workers_.size(); }
  const std::vector<std::unique_ptr<CThread>>& workers() const { return workers_; }
  // Makes an idle worker (a new one when none is idle and fewer than limit exist) open a new
  // connection to url ahead of any work; null when there is none to spare.
  CThread* connectOneAhead(const std::string& url, size_t limit);
  // Idle workers plus those still connecting ahead: the workers that will take a share.
  size_t freeCount() const;
  // Every idle worker opens its connection to url now (see CThread::connectAhead); url
  // outlives the workers.
  void connectAhead(const std::string& url);
  // The worker the next assignment goes to; null when none is idle.
  CThread* nextIdle() const { return idle_.empty() ? nullptr : idle_.back(); }
  // The busy worker with the most bytes left to fetch; null when none has any.
  CThread* busiest() const;
  void reclaim();
  void stopIdle();
  bool hasBusy() const { return !busy_.empty(); }
  bool hasIdle() const { return !idle_.empty(); }
  // Waits until some worker finished an assignment, at most ms milliseconds.
  bool waitForWorker(uint32_t ms) { return workerDone_.waitFor(ms); }

  // Serialises every write into download files, for every pool of the process. Once a named
  // machine-wide mutex ("mutex_for_downloadthread"): any user could create that name first
  // and stall every download on the machine, so it lives in the process only.
  static qv::platform::TimedLock& writeLock();

 protected:
  // Adds a worker that has been created; starts it. False when its thread did not start.
  bool addWorker(std::unique_ptr<CThread> worker);
  // Ends every worker's thread (running assignments finish first).
  void shutdownWorkers();

  qv::platform::TimedLock& writeMutex = writeLock();
  qv::platform::WakeEvent workerDone_;

 private:
  std::vector<std::unique_ptr<CThread>> workers_;
  std::vector<CThread*> idle_;
  std::vector<CThread*> busy_;
};
