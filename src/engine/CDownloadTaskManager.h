// Cuts one remote file into 1-MiB tasks and keeps their state in the task-information file
// beside the download, so that a later run resumes where the ranges stopped.
#pragma once

#include <cstdint>
#include <string>

#include "engine/CLibcurlTool.h"
#include "engine/CTaskManager.h"
#include "engine/DownloadFailure.h"
#include "engine/TransferOptions.h"

class CDownloadTaskManager : public CTaskManager {
 public:
  static constexpr int64_t kSegmentSize = 1048576;
  static constexpr int kMaxRedirects = 10;

  CDownloadTaskManager(std::string remotePath, std::string localPath, std::string taskInfoPath,
                       TransferOptions options = {});

  // Requests made during set-up end as soon as signals says the download is stopped.
  void setSignals(const TransferSignals* signals) { signals_ = signals; }

  // 0 when the server gives no usable length; setupFailure() then says why.
  int64_t getContentLength();
  errorcode generateDownloadTask();
  errorcode loadDownloadTask();
  void loadTaskInfo();
  // ERR_GET_CONTENT_LENGTH when the server gives no length this time: the stored state may
  // still be good, so it is kept for a later run.
  errorcode checkTaskInfo();
  // Writes the file through a temporary file renamed over it; false when that failed.
  bool saveTaskInfo();
  void resetTasks();
  int64_t sumDownloaded() const;
  int sumRequestTimes() const;
  int64_t addDownloadTime(int64_t milliseconds);

  const std::string& remotePath() const { return remotePath_; }
  // True when the last set-up made new tasks instead of resuming stored ones.
  bool generatedAnew() const { return generated_; }
  DownloadFailure setupFailure() const { return failure_; }

  int64_t ContentLength = 0;
  int64_t DownloadTime = 0;

 private:
  void markFileEnd();
  void handOutFromFileStart();
  errorcode makeTasks(int64_t length);
  int64_t failProbe(DownloadFailure why);

  std::string taskInfoPath_;
  std::string remotePath_;
  std::string localPath_;
  TransferOptions options_;
  bool generated_ = false;
  const TransferSignals* signals_ = nullptr;
  DownloadFailure failure_ = DownloadFailure::None;
  int64_t probed_ = 0;  // the last probe's length
};
