// How a file's length is cut into the stored tasks of a download: ranges of 1 MiB, the last
// one taking the rest. (How a range still being fetched is cut between two workers is
// split_rule's, in SplitRule.h.)
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/DownloadTask.h"

class TaskSlicer {
 public:
  static constexpr int64_t kSegmentSize = 1048576;

  // Number of tasks for length bytes: whole segments, at least one.
  static int count(int64_t length);
  // Where task taskId (1-based) starts.
  static int64_t startOf(int taskId) { return (static_cast<int64_t>(taskId) - 1) * kSegmentSize; }
  // The tasks of a fresh download, in TaskId order. The last task's EndPos is the length
  // itself (one past its last byte), as the task-information file has always had it.
  static std::vector<std::unique_ptr<DownloadTask>> slice(int64_t length, AddressRef address,
                                                          const std::string& localPath);
};
