// All tasks of one download, each either waiting (a stack: last in, first out) or
// dispatched. Used by the download driver's thread only.
#pragma once

#include <memory>
#include <vector>

#include "engine/DownloadTask.h"

class CTaskManager {
 public:
  CTaskManager() = default;
  virtual ~CTaskManager() = default;
  CTaskManager(const CTaskManager&) = delete;
  CTaskManager& operator=(const CTaskManager&) = delete;

  virtual DownloadTask* takeNextTask();
  // The next task and up to maxTasks - 1 waiting, untouched tasks that follow it in the file,
  // for one request; empty when nothing waits.
  std::vector<DownloadTask*> takeNextRun(size_t maxTasks);
  // The next task and the waiting, untouched tasks that follow it in the file, up to about
  // `bytes` to fetch: the far end of the last one stays waiting, as a piece, when it is
  // worth a request of its own.
  std::vector<DownloadTask*> takeNextShare(int64_t bytes);
  // Every waiting task and piece, in file order, for one request that passes over what lies
  // between them (a server that ignores ranges); empty when nothing waits.
  std::vector<DownloadTask*> takeAllWaiting();
  // Bytes the waiting tasks have still to fetch.
  int64_t waitingBytes() const;
  static int64_t bytesToFetch(const DownloadTask* task);
  virtual int addWaitingTask(DownloadTask* task);
  virtual int addDispatchedTask(DownloadTask* task);

  // Takes ownership; a done task goes to the dispatched list, any other waits. None gives 0.
  int addTask(std::unique_ptr<DownloadTask> task);
  bool hasPending() const;
  bool hasWaiting() const { return !waiting_.empty(); }
  size_t waitingCount() const { return waiting_.size(); }
  void requeueUnfinished();
  // Makes the part of task from offset `at` to the end of its own part a piece of its own,
  // dispatched already; the caller holds the lock of the worker fetching task.
  DownloadTask* splitOff(DownloadTask* task, int64_t at);
  bool allDone() const;
  int doneCount() const;
  void clearTasks();

  const std::vector<std::unique_ptr<DownloadTask>>& tasks() const { return tasks_; }
  const std::vector<std::unique_ptr<DownloadTask>>& pieces() const { return pieces_; }

  int TasksCount = 0;

 protected:
  std::vector<std::unique_ptr<DownloadTask>> tasks_;  // in the order added
  std::vector<DownloadTask*> dispatched_;
  std::vector<DownloadTask*> waiting_;  // the back is the top of the stack
  std::vector<std::unique_ptr<DownloadTask>> pieces_;

 private:
  // Takes the waiting, untouched stored task that starts where the run's own bytes end.
  DownloadTask* takeFollower(const std::vector<DownloadTask*>& run);
};
