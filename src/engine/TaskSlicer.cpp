/*
 * Cuts a file's length into the 1 MiB tasks of a fresh download, numbered from 1.
 */
#include "engine/TaskSlicer.h"

int TaskSlicer::count(int64_t length) {
  // Whole segments only, so a remainder joins the last task: 2621440 bytes give 2 tasks. A length
  // under one segment, 0 included, gives 1.
  const int64_t n = length / kSegmentSize;
  return static_cast<int>(n > 0 ? n : 1);
}

std::vector<std::unique_ptr<DownloadTask>> TaskSlicer::slice(int64_t length, AddressRef address,
                                                             const std::string& localPath) {
  const int n = count(length);
  std::vector<std::unique_ptr<DownloadTask>> tasks;
  tasks.reserve(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) {
    auto task = std::make_unique<DownloadTask>();
    task->StartPos = startOf(i);
    // The last task ends at the length itself: for 2621440 it covers 1048576 to 2621440.
    task->EndPos = i == n ? length : startOf(i + 1) - 1;
    task->DownloadedPos = task->StartPos;
    task->TaskStatus = TASK_NEW;
    task->RemotePath = address;
    task->LocalPath = localPath;
    task->TaskId = i;
    task->RequestTimes = 0;
    task->endsFile = i == n;
    tasks.push_back(std::move(task));
  }
  return tasks;
}
