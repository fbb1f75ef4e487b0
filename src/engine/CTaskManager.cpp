#include "engine/CTaskManager.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

DownloadTask* CTaskManager::takeNextTask() {
  if (waiting_.empty()) return nullptr;
  DownloadTask* task = waiting_.back();
  waiting_.pop_back();
  task->TaskStatus = TASK_RUNNING;
  dispatched_.push_back(task);
  return task;
}

std::vector<DownloadTask*> CTaskManager::takeNextRun(size_t maxTasks) {
  std::vector<DownloadTask*> run;
  DownloadTask* first = takeNextTask();
  if (!first) return run;
  run.push_back(first);
  // tasks_ holds the tasks in file order.
  auto at = std::find_if(tasks_.begin(), tasks_.end(),
                         [first](const std::unique_ptr<DownloadTask>& t) { return t.get() == first; });
  for (++at; at != tasks_.end() && run.size() < maxTasks; ++at) {
    DownloadTask* next = at->get();
    const DownloadTask* last = run.back();
    // Only a task that starts where the run ends and holds no bytes yet continues the request.
    if (last->endsFile || next->StartPos != last->EndPos + 1 || next->DownloadedPos.load() != next->StartPos) break;
    // Taken tasks come off the top of the stack, so their followers usually sit just below it.
    auto waiting = std::find(waiting_.rbegin(), waiting_.rend(), next);
    if (waiting == waiting_.rend()) break;
    waiting_.erase(std::next(waiting).base());
    next->TaskStatus = TASK_RUNNING;
    // Dispatched in reverse file order: requeued, the run's first task comes back on top.
    dispatched_.insert(dispatched_.end() - static_cast<std::ptrdiff_t>(run.size()), next);
    run.push_back(next);
  }
  return run;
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
