#include "CDownloadThread.h"

#include <easylogging++.h>

CDownloadThread::CDownloadThread(qv::platform::WriteLock* mutex, qv::platform::WakeEvent* doneEvent,
                                 qv::platform::StdioFile* output, TransferSignals* signals,
                                 const TransferOptions& options)
    : CThread(mutex, doneEvent), file(output), signals_(signals), tool_(options) {}

int CDownloadThread::run() {
  if (task->DownloadedPos.load() == task->EndPos) {
    task->TaskStatus = TASK_DONE;
    return 1;
  }
  tool_.httpDownloadContent(task->RemotePath, task->DownloadedPos.load(), task->EndPos, this);
  task->RequestTimes.fetch_add(1);
  task->TaskStatus = TASK_TRIED;
  return 1;
}

void CDownloadThread::beginResponse(int64_t first) {
  response_.reset();
  askedFrom_ = first;
  nextOffset_ = first;
  checked_ = 0;
}

bool CDownloadThread::acceptResponse() {
  if (checked_ == 0) {
    checked_ = (response_.status == 206 && response_.rangeStart == askedFrom_) ? 1 : -1;
    if (checked_ < 0) {
      LOG(INFO) << " Thread: " << task->TaskId << " Range refused: status " << response_.status
                << ", Content-Range start " << response_.rangeStart << ", asked " << askedFrom_;
      // A whole-file answer, or a partial one from elsewhere: asking again cannot help.
      if ((response_.status == 200 || response_.status == 206) && signals_) signals_->rangeRefused = true;
    }
  }
  return checked_ > 0;
}

void CDownloadThread::advance(int64_t written) {
  nextOffset_ += written;
  int64_t pos = nextOffset_;
  if (pos > task->lastByte()) {
    pos = task->EndPos;  // the range's last byte is written
  } else if (pos == task->EndPos) {
    // Ended just before a non-final range's last byte. DownloadedPos == EndPos means
    // complete, so step back one byte: the next request fetches it again with the missing one.
    pos = task->EndPos - 1;
  }
  task->DownloadedPos = pos;
}

CDownloadThreadManager::CDownloadThreadManager(std::string outputPath, TransferOptions options)
    : outputPath_(std::move(outputPath)), options_(std::move(options)) {}

CDownloadThreadManager::~CDownloadThreadManager() {
  signals_.abort = true;
  shutdownWorkers();  // before the file closes
}

int CDownloadThreadManager::createThreads(int count) {
  if (!file_) {
    const bool exists = static_cast<bool>(qv::platform::StdioFile::open(outputPath_, "rb"));
    file_ = qv::platform::StdioFile::open(outputPath_, exists ? "rb+" : "wb+");
    if (!file_) return 0;
    // Every write goes to its own position; a stream buffer would only add copies.
    std::setvbuf(file_.get(), nullptr, _IONBF, 0);
  }
  int started = 0;
  for (int i = 0; i < count; ++i) {
    if (addWorker(std::make_unique<CDownloadThread>(&writeMutex, &workerDone_, &file_, &signals_, options_)))
      ++started;
  }
  return started;
}
