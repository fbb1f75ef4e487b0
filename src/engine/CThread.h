// A worker thread that sleeps on its own wake event until it is given a task, runs it, and
// goes back to sleep. The pool (CThreadManager) owns the workers.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/DownloadSource.h"
#include "engine/DownloadTask.h"
#include "platform/TimedLock.h"
#include "platform/Thread.h"

class CThread {
 public:
  enum State : int32_t { STATE_QUIT = 0, STATE_RUN = 1, STATE_IDLE = 2 };

  // doneEvent, when given, is signalled after every run() so the driver need not poll.
  CThread(qv::platform::TimedLock* writeMutex, qv::platform::WakeEvent* doneEvent);
  virtual ~CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // The work of one assignment.
  virtual int run();

  bool start();
  void assignTask(DownloadTask* task);
  // A run of tasks that follow each other in the file, fetched with one request.
  void assignRun(std::vector<DownloadTask*> run);
  // Opens a connection to url before the first assignment, while the download is still being
  // set up; the worker is busy until then. Workers without connections of their own ignore it.
  // url is the download's own address, not a copy: it outlives the worker.
  // fresh: a new connection even when the worker keeps one (its handshake is measured).
  void connectAhead(const std::string& url, bool fresh = false);
  // From connectAhead until the pool takes the worker back as idle (the driver's thread).
  bool connectingAhead() const { return ahead_.load(); }
  void endConnectAhead();
  // Asks the thread to end; a running assignment finishes first.
  void quit();
  void join();

  // Bytes the current assignment has still to fetch; 0 for a worker that fetches nothing.
  virtual int64_t bytesLeft() { return 0; }
  // Gives up the far part of the current assignment to another worker; empty when there is
  // nothing worth giving. makePiece(task, at) turns the end of a task from `at` into a piece.
  // freshHelper: the helper is a connection added to go faster that has fetched nothing yet.
  virtual std::vector<DownloadTask*> cedeTail(const std::function<DownloadTask*(DownloadTask*, int64_t)>& makePiece,
                                              const CThread& helper, bool freshHelper) {
    (void)makePiece;
    (void)helper;
    (void)freshHelper;
    return {};
  }
  // How long this worker's last request took to bring its first byte (-1 before any), and
  // its speed in bytes per millisecond (0 before any).
  virtual int64_t lastLatencyMs() const { return -1; }
  virtual double lastBytesPerMs() const { return 0; }
  // The handshake of this worker's last new connection and its fastest one, in microseconds
  // (-1: none measured); and how many of its requests have brought a first body byte.
  virtual int64_t lastConnectUs() const { return -1; }
  virtual int64_t minConnectUs() const { return -1; }
  virtual int answersStarted() const { return 0; }

  // Where the next assignment's request goes; null: the address of its tasks. Set by the
  // driver while the worker is idle.
  void setSource(DownloadSource* source) { source_ = source; }
  DownloadSource* source() const { return source_; }

  int32_t getState() const { return state.load(); }
  DownloadTask* currentTask() const { return task; }

  qv::platform::TimedLock* const writeMutex;

 protected:
  std::atomic<int32_t> state{STATE_IDLE};
  DownloadTask* task = nullptr;  // the task of the run whose bytes come next
  std::vector<DownloadTask*> run_;
  const std::string* aheadUrl_ = nullptr;  // set with connectAhead, taken by run()
  bool aheadFresh_ = false;
  DownloadSource* source_ = nullptr;
  std::atomic<bool> ahead_{false};  // until run() has made the connection
  size_t runAt_ = 0;  // index of task in run_
  qv::platform::WakeEvent wakeEvent;

 private:
  void procedure();

  qv::platform::WakeEvent* doneEvent_;
  qv::platform::Thread thread_;
};
