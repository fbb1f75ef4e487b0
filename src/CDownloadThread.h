// A worker that fetches its task's remaining range into the pool's shared output file, and
// the pool of such workers, which owns the output file.
#pragma once

#include <memory>
#include <string>

#include "CLibcurlTool.h"
#include "CThread.h"
#include "CThreadManager.h"
#include "HttpHeaders.h"
#include "TransferOptions.h"
#include "platform/File.h"

class CDownloadThread : public CThread {
 public:
  CDownloadThread(qv::platform::WriteLock* writeMutex, qv::platform::WakeEvent* doneEvent,
                  qv::platform::StdioFile* file, TransferSignals* signals, const TransferOptions& options);

  int run() override;

  qv::platform::StdioFile* const file;

  TransferSignals* signals() const { return signals_; }

  // The answer to the request under way, and where its next body byte goes.
  http_headers::Response& response() { return response_; }
  void beginResponse(int64_t first);
  // True when the answer is a partial answer that starts at the requested offset; decided
  // on the first body bytes.
  bool acceptResponse();
  int64_t nextWriteOffset() const { return nextOffset_; }
  // Counts bytes written at nextWriteOffset() and publishes DownloadedPos; under writeMutex.
  void advance(int64_t written);

 private:
  TransferSignals* signals_;
  CLibcurlTool tool_;  // one handle for all of this worker's requests
  http_headers::Response response_;
  int64_t askedFrom_ = 0;
  int64_t nextOffset_ = 0;
  int checked_ = 0;  // 0 not yet, 1 accepted, -1 refused
};

class CDownloadThreadManager : public CThreadManager {
 public:
  explicit CDownloadThreadManager(std::string outputPath, TransferOptions options = {});
  ~CDownloadThreadManager() override;

  // Opens the output file (keeping an existing one's content) and starts count workers.
  // 0 when the file does not open.
  int createThreads(int count) override;

  TransferSignals& signals() { return signals_; }
  // Empties the output file (a download that starts over); false when that failed.
  bool discardOutput() { return file_ && file_.truncate(0); }

 private:
  std::string outputPath_;
  TransferOptions options_;
  TransferSignals signals_;
  qv::platform::StdioFile file_;
};
