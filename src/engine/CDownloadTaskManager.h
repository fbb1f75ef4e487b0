// The tasks of one download and their state across runs. It coordinates three helpers: the
// prober (the server's answer and the one address of the download), the slicer (how the
// length is cut into tasks) and the store (the task-information file beside the download);
// what remains here is putting resumed tasks and their pieces back in order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/CLibcurlTool.h"
#include "engine/CTaskManager.h"
#include "engine/DownloadFailure.h"
#include "engine/RemoteProber.h"
#include "engine/TaskFileStore.h"
#include "engine/TaskSlicer.h"
#include "engine/TransferOptions.h"

class CDownloadTaskManager : public CTaskManager {
 public:
  static constexpr int64_t kSegmentSize = TaskSlicer::kSegmentSize;
  static constexpr int kMaxRedirects = RemoteProber::kMaxRedirects;

  // remotePath: UTF-8. From here on the prober owns it.
  CDownloadTaskManager(std::string remotePath, std::string localPath, std::string taskInfoPath,
                       TransferOptions options = {});

  // Requests made during set-up end as soon as signals says the download is stopped.
  void setSignals(const TransferSignals* signals) { prober_.setSignals(signals); }

  // 0 when the server gives no usable length; setupFailure() then says why.
  int64_t getContentLength();
  errorcode generateDownloadTask();
  // Probes once, then resumes the stored tasks when they fit the answer, else makes new ones.
  errorcode loadDownloadTask();
  void loadTaskInfo();
  // ERR_GET_CONTENT_LENGTH when the server gives no length this time: the stored state may
  // still be good, so it is kept for a later run.
  errorcode checkTaskInfo();
  // Writes the file through a temporary file renamed over it; false when that failed.
  // makeDurable, when given, runs after the positions are read and before the file is
  // written: it puts the bytes they claim on the disk (false: nothing is written).
  bool saveTaskInfo(const std::function<bool()>& makeDurable = nullptr);
  // Removes the task-information file (a download that starts over); false when it stays.
  bool removeTaskInfo() { return store_.remove(); }
  void resetTasks();
  // Forgets every task and makes new ones from a new probe: the file changed on the server
  // while it was fetched.
  errorcode startAgain();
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

  // The address every request goes to (the prober's).
  const std::string& remotePath() const { return prober_.address(); }
  const RemoteProber& prober() const { return prober_; }
  // True when the last set-up made new tasks instead of resuming stored ones.
  bool generatedAnew() const { return generated_; }
  DownloadFailure setupFailure() const {
    return prober_.failure() != DownloadFailure::None ? prober_.failure() : failure_;
  }
  // Why the last stored file was not used; empty when it was.
  const TaskFileError& taskFileError() const { return fileError_; }

  int64_t ContentLength = 0;
  int64_t DownloadTime = 0;

  using StoredPiece = TaskFileStore::StoredPiece;

 private:
  // Checks the loaded tasks against a probed length and, when they fit, repairs and lists them.
  errorcode resumeWith(int64_t probed);
  void markFileEnd();
  // Builds the waiting and dispatched lists again from the states of the tasks and pieces.
  void relist();
  // Makes the pieces read from the file, each checked against its task.
  void restorePieces();
  // Forgets what a task and its pieces claim past fileSize.
  void forgetPast(DownloadTask* task, int64_t fileSize);
  void handOutFromFileStart();
  errorcode makeTasks(int64_t length);

  RemoteProber prober_;
  TaskFileStore store_;
  std::string localPath_;
  std::vector<StoredPiece> storedPieces_;
  http_headers::Validator storedValidator_;  // of the file last read
  TaskFileError fileError_;
  bool generated_ = false;
  DownloadFailure failure_ = DownloadFailure::None;
};
