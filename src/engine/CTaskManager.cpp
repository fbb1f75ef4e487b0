#include "engine/CTaskManager.h"

#include <algorithm>

DownloadTask* CTaskManager::takeNextTask() {
  if (waiting_.empty()) return nullptr;
  DownloadTask* task = waiting_.back();
  waiting_.pop_back();
  task->TaskStatus = TASK_RUNNING;
  dispatched_.push_back(task);
  return task;
}

int CTaskManager::addWaitingTask(DownloadTask* task) {
  if (!task) return 0;
  waiting_.push_back(task);
  return 1;
}

int CTaskManager::addDispatchedTask(DownloadTask* task) {
  if (!task) return 0;
  dispatched_.push_back(task);
  return 1;
}

int CTaskManager::addTask(std::unique_ptr<DownloadTask> task) {
  if (!task) return 0;
  DownloadTask* t = task.get();
  tasks_.push_back(std::move(task));
  return t->TaskStatus == TASK_DONE ? addDispatchedTask(t) : addWaitingTask(t);
}

bool CTaskManager::hasPending() const {
  if (!waiting_.empty()) return true;
  return std::any_of(dispatched_.begin(), dispatched_.end(),
                     [](const DownloadTask* t) { return t->TaskStatus != TASK_DONE; });
}

void CTaskManager::requeueUnfinished() {
  auto keep = std::stable_partition(dispatched_.begin(), dispatched_.end(), [](const DownloadTask* t) {
    const int32_t s = t->TaskStatus;
    return s != TASK_NEW && s != TASK_TRIED;
  });
  waiting_.insert(waiting_.end(), keep, dispatched_.end());
  dispatched_.erase(keep, dispatched_.end());
}

bool CTaskManager::allDone() const {
  return std::all_of(tasks_.begin(), tasks_.end(),
                     [](const std::unique_ptr<DownloadTask>& t) { return t->TaskStatus == TASK_DONE; });
}

int CTaskManager::doneCount() const {
  return static_cast<int>(std::count_if(tasks_.begin(), tasks_.end(), [](const std::unique_ptr<DownloadTask>& t) {
    return t->TaskStatus == TASK_DONE;
  }));
}

void CTaskManager::clearTasks() {
  waiting_.clear();
  dispatched_.clear();
  tasks_.clear();
  TasksCount = 0;
}
