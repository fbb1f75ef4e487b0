#include "engine/CTaskManager.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "engine/SplitRule.h"

DownloadTask* CTaskManager::takeNextTask() {
  if (waiting_.empty()) return nullptr;
  DownloadTask* task = waiting_.back();
  waiting_.pop_back();
  task->TaskStatus = TASK_RUNNING;
  dispatched_.push_back(task);
  return task;
}

DownloadTask* CTaskManager::takeFollower(const std::vector<DownloadTask*>& run) {
  const DownloadTask* last = run.back();
  if (last->endsFile) return nullptr;
  // tasks_ holds the stored tasks in file order; pieces are never followers.
  const int64_t from = last->ownLast() + 1;
  auto at = std::lower_bound(tasks_.begin(), tasks_.end(), from,
                             [](const std::unique_ptr<DownloadTask>& t, int64_t pos) { return t->StartPos < pos; });
  if (at == tasks_.end() || (*at)->StartPos != from) return nullptr;
  DownloadTask* next = at->get();
  // Only a waiting task that holds no bytes yet continues the request.
  if (next->DownloadedPos.load() != next->StartPos) return nullptr;
  // Taken tasks come off the top of the stack, so their followers usually sit just below it.
  auto waiting = std::find(waiting_.rbegin(), waiting_.rend(), next);
  if (waiting == waiting_.rend()) return nullptr;
  waiting_.erase(std::next(waiting).base());
  next->TaskStatus = TASK_RUNNING;
  // Dispatched in reverse file order: requeued, the run's first task comes back on top.
  dispatched_.insert(dispatched_.end() - static_cast<std::ptrdiff_t>(run.size()), next);
  return next;
}

std::vector<DownloadTask*> CTaskManager::takeNextRun(size_t maxTasks) {
  std::vector<DownloadTask*> run;
  DownloadTask* first = takeNextTask();
  if (!first) return run;
  run.push_back(first);
  while (run.size() < maxTasks) {
    DownloadTask* next = takeFollower(run);
    if (!next) break;
    run.push_back(next);
  }
  return run;
}

std::vector<DownloadTask*> CTaskManager::takeNextShare(int64_t bytes) {
  std::vector<DownloadTask*> run;
  DownloadTask* first = takeNextTask();
  if (!first) return run;
  run.push_back(first);
  int64_t held = bytesToFetch(first);
  // A shortfall too small for a piece of its own is left to the next share.
  while (bytes - held >= split_rule::kMinPiece) {
    DownloadTask* next = takeFollower(run);
    if (!next) break;
    run.push_back(next);
    held += bytesToFetch(next);
  }
  // The last task's far end waits for the next share when it is worth a request of its own.
  DownloadTask* last = run.back();
  const int64_t at = split_rule::alignUp(last->ownLast() + 1 - (held - bytes));
  if (last->ownLast() + 1 - at >= split_rule::kMinPiece && at - last->DownloadedPos.load() >= split_rule::kMinPiece) {
    DownloadTask* piece = splitOff(last, at);
    dispatched_.pop_back();
    piece->TaskStatus = TASK_NEW;
    waiting_.push_back(piece);
  }
  return run;
}

std::vector<DownloadTask*> CTaskManager::takeAllWaiting() {
  std::vector<DownloadTask*> run(waiting_.begin(), waiting_.end());
  waiting_.clear();
  std::sort(run.begin(), run.end(), [](const DownloadTask* a, const DownloadTask* b) { return a->StartPos < b->StartPos; });
  for (DownloadTask* t : run) {
    t->TaskStatus = TASK_RUNNING;
    dispatched_.push_back(t);
  }
  return run;
}

int64_t CTaskManager::bytesToFetch(const DownloadTask* task) {
  return task->ownLast() + 1 - task->DownloadedPos.load();
}

int64_t CTaskManager::waitingBytes() const {
  int64_t sum = 0;
  for (const DownloadTask* t : waiting_) sum += bytesToFetch(t);
  return sum;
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

DownloadTask* CTaskManager::splitOff(DownloadTask* task, int64_t at) {
  auto piece = std::make_unique<DownloadTask>();
  piece->parent = task;
  piece->TaskId = task->TaskId;
  piece->RemotePath = task->RemotePath;
  piece->LocalPath = task->LocalPath;
  piece->StartPos = at;
  piece->EndPos = task->EndPos;
  piece->endsFile = task->endsFile;
  piece->DownloadedPos = at;
  if (task->fetchLast.load() >= 0) piece->fetchLast = task->fetchLast.load();
  piece->TaskStatus = TASK_RUNNING;
  // Counted before the cut, so the task cannot be done between the two.
  task->openParts.fetch_add(1);
  task->fetchLast = at - 1;
  DownloadTask* p = piece.get();
  pieces_.push_back(std::move(piece));
  dispatched_.push_back(p);
  return p;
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
  pieces_.clear();
  tasks_.clear();
  TasksCount = 0;
}
