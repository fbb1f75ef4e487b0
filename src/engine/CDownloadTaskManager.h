// Cuts one remote file into 1-MiB tasks and keeps their state in the task-information file
// beside the download, so that a later run resumes where the ranges stopped.
#pragma once

#include <cstdint>
#include <string>

#include "engine/CLibcurlTool.h"
#include "engine/CTaskManager.h"
#include "engine/DownloadFailure.h"
#include "engine/TransferOptions.h"

namespace tinyxml2 {
class XMLPrinter;
}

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
  // Stored ranges may claim only bytes the output file holds: a claim past its end (the file
  // was cut short, deleted or replaced since) goes back to where the file ends. Returns how
  // many ranges were changed.
  int limitClaimsTo(int64_t fileSize);
  // True when every range is written to its end (the verdict needs the file's size besides).
  bool everyRangeWritten() const;
  int64_t sumDownloaded() const;
  // The bytes the ranges hold in the file, exactly (no byte per task as sumDownloaded counts).
  int64_t sumWritten() const;
  int sumRequestTimes() const;
  int64_t addDownloadTime(int64_t milliseconds);

  const std::string& remotePath() const { return remotePath_; }
  // True when the last set-up made new tasks instead of resuming stored ones.
  bool generatedAnew() const { return generated_; }
  DownloadFailure setupFailure() const { return failure_; }

  int64_t ContentLength = 0;
  int64_t DownloadTime = 0;

  // A piece read from the task file: the part [start, last] of a task, written up to pos.
  struct StoredPiece {
    DownloadTask* task;
    int64_t start, last, pos;
  };

 private:
  void markFileEnd();
  void printPieces(tinyxml2::XMLPrinter& printer, const DownloadTask* task) const;
  // Builds the waiting and dispatched lists again from the states of the tasks and pieces.
  void relist();
  // Makes the pieces read from the file, each checked against its task.
  void restorePieces();
  // Forgets what a task and its pieces claim past fileSize.
  void forgetPast(DownloadTask* task, int64_t fileSize);
  std::vector<StoredPiece> storedPieces_;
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
