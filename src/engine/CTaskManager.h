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
  virtual int addWaitingTask(DownloadTask* task);
  virtual int addDispatchedTask(DownloadTask* task);

  // Takes ownership; a done task goes to the dispatched list, any other waits. None gives 0.
  int addTask(std::unique_ptr<DownloadTask> task);
  bool hasPending() const;
  bool hasWaiting() const { return !waiting_.empty(); }
  size_t waitingCount() const { return waiting_.size(); }
  void requeueUnfinished();
  bool allDone() const;
  int doneCount() const;
  void clearTasks();

  const std::vector<std::unique_ptr<DownloadTask>>& tasks() const { return tasks_; }

  int TasksCount = 0;

 protected:
  std::vector<std::unique_ptr<DownloadTask>> tasks_;  // in the order added
  std::vector<DownloadTask*> dispatched_;
  std::vector<DownloadTask*> waiting_;  // the back is the top of the stack
};
