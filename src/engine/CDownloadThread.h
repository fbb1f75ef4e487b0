// A worker that fetches its run of consecutive tasks, from where the first one stands, with one
// request into the pool's shared output file; and the pool of such workers, which owns the file.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/CLibcurlTool.h"
#include "engine/CThread.h"
#include "engine/CThreadManager.h"
#include "engine/HttpHeaders.h"
#include "engine/TransferOptions.h"
#include "engine/TransferSink.h"
#include "platform/File.h"

class CDownloadThread : public CThread, public TransferSink {
 public:
  CDownloadThread(qv::platform::TimedLock* writeMutex, qv::platform::WakeEvent* doneEvent,
                  qv::platform::OutputFile* file, TransferSignals* signals, const TransferOptions& options);

  int run() override;
  int64_t bytesLeft() override;
  std::vector<DownloadTask*> cedeTail(const std::function<DownloadTask*(DownloadTask*, int64_t)>& makePiece,
                                      const CThread& helper, bool freshHelper) override;
  int64_t lastLatencyMs() const override { return latencyMs_.load(); }
  double lastBytesPerMs() const override { return speed_.load(); }
  int64_t lastConnectUs() const override { return lastConnectUs_.load(); }
  int64_t minConnectUs() const override { return minConnectUs_.load(); }
  int answersStarted() const override { return answersStarted_.load(); }

  qv::platform::OutputFile* const file;

  // What the transfer delivers (see TransferSink).
  TransferSignals* signals() const override { return signals_; }
  void beginResponse(int64_t first) override;
  void headerLine(const char* data, size_t size) override { response_.addLine(data, size); }
  // Writes nothing of an answer that is not the range asked for.
  size_t bodyArrived(const char* data, size_t size) override;
  bool done() override { return finishResponse(); }
  const http_headers::Response& answer() const override { return response_; }
  int32_t taskId() const override { return task ? task->TaskId : 0; }
  http_headers::Validator validator() const override;

  // The answer to the request under way.
  http_headers::Response& response() { return response_; }
  // True when the answer is a partial answer that starts at the requested offset, or the whole
  // file where a whole file will do (the request asked for all of it, or the download is one
  // stream); decided on the first body bytes.
  bool acceptResponse();
  // Takes body bytes of an accepted answer, up to the last byte of the run's last task;
  // returns how many were taken (fewer when the answer runs past the run or the file cannot
  // be written). Bytes before the part a task still needs (a whole-file answer, or a stream
  // that passes ranges already in the file) are received and passed over.
  size_t takeBody(const char* data, size_t size);
  // True when another worker took over the far end of this run: an answer that stops being
  // taken there is expected.
  bool runWasCut();
  // Writes what is still held (the request ended); false when the file took less.
  bool finishResponse();
  // An accepted whole-file answer without a length: its bytes go into the file where the run
  // needs them but count only once the answer ends exactly at the probed length.
  size_t takeUnsized(const char* data, size_t size);
  // The end of such an answer: every task of the run done when it ended at the probed
  // length; nothing claimed otherwise (false).
  bool finishUnsized();

 private:
  TransferSignals* signals_;
  CLibcurlTool tool_;  // one handle for all of this worker's requests
  bool flush();
  // Writes bytes that follow pendingAt_ under the shared lock and publishes them; pendingAt_
  // then says where the run's next bytes go. A write the file does not take ends the whole
  // download (TransferSignals::failWrite); what it did take stays.
  bool write(const char* data, size_t size);
  // Takes the shared write lock; false when the download is stopped while waiting for it.
  bool lockForWrite();
  // An answer of a mirror that is not the file's range: the mirror is given up, and the
  // download goes on from the other sources (true). False for the download's own address,
  // whose answers decide for the whole download.
  bool mirrorRefused(const char* why);
  // After a request: counts it when it failed outright, and waits a little before the next
  // one when it brought nothing.
  void afterRequest(CURLcode rc);
  // Moves the task's position to writtenUpTo (the file holds the bytes before it); returns
  // where the run's next bytes go (the next task's position once this one is done).
  int64_t publish(int64_t writtenUpTo);

  // Guards the run's extent (run_ and the tasks' own parts) against another worker's cut,
  // and what the request has taken so far.
  std::mutex spanLock_;
  bool active_ = false;  // a request is under way, its far end can be ceded
  bool cut_ = false;     // the run was cut short: the answer stops before its end
  int64_t takenUpTo_ = 0;
  uint32_t requestTick_ = 0;
  uint32_t firstByteTick_ = 0;
  std::atomic<int64_t> latencyMs_{-1};
  std::atomic<double> speed_{0};
  std::atomic<int64_t> lastConnectUs_{-1};
  std::atomic<int64_t> minConnectUs_{-1};
  std::atomic<int> answersStarted_{0};
  void noteConnect();

  http_headers::Response response_;
  int64_t askedFrom_ = 0;
  int64_t askedLast_ = -1;  // the last byte the request asked for; -1: not known
  int64_t bodyAt_ = 0;      // file offset of the answer's next body byte
  int checked_ = 0;  // 0 not yet, 1 accepted, -1 refused
  int64_t taken_ = 0;  // body bytes of this answer taken
  int emptyRequests_ = 0;  // requests in a row that brought nothing
  bool unsized_ = false;   // the answer has no length (set under spanLock_)
  size_t unsizedAt_ = 0;   // the run's task its next bytes may be for
  int64_t unsizedHeld_ = 0;  // its bytes written and not yet claimed
  bool unsizedTooLong_ = false;
  // Body bytes not yet in the file: libcurl often hands them over in 16-KiB pieces, and one
  // write (and one turn of the shared lock) per 256 KiB costs far less. Large pieces are
  // written as they come. Only written bytes count
  // in DownloadedPos, so a kill never claims bytes that are not in the file.
  std::vector<char> pending_;
  int64_t pendingAt_ = 0;
  // When the batch got its first bytes: a slow answer's batch is written before it is full,
  // so that its bytes count as received (they count only once in the file).
  uint32_t pendingSinceTick_ = 0;
};

class CDownloadThreadManager : public CThreadManager {
 public:
  explicit CDownloadThreadManager(std::string outputPath, TransferOptions options = {});
  ~CDownloadThreadManager() override;

  // Opens the output file (keeping an existing one's content) and starts count workers.
  // 0 when the file does not open.
  int createThreads(int count) override;

  TransferSignals& signals() { return signals_; }
  const TransferSignals& signals() const { return signals_; }
  // Empties the output file (a download that starts over); false when that failed.
  // An empty file is left alone: some file systems flush a file truncated to nothing at its
  // close, writing the whole download out while the caller waits.
  bool discardOutput() { return file_->isOpen() && (file_->size() == 0 || file_->truncate(0)); }
  // The output file's size on disk; -1 when it is not open or cannot be told.
  int64_t outputSize() const { return file_->isOpen() ? file_->size() : -1; }
  // Cuts the output file to size bytes; false when that failed.
  bool cutOutput(int64_t size) { return file_->isOpen() && file_->truncate(size); }
  // Puts every byte written so far on the disk itself; 0, or the system's error code.
  uint32_t flushOutput() { return file_->isOpen() ? file_->flush() : 0; }

 private:
  std::string outputPath_;
  TransferOptions options_;
  TransferSignals signals_;
  std::unique_ptr<qv::platform::OutputFile> file_;
};
