#include "engine/CDownloadThread.h"

#include <algorithm>

#include <easylogging++.h>

CDownloadThread::CDownloadThread(qv::platform::NamedLock* mutex, qv::platform::WakeEvent* doneEvent,
                                 qv::platform::OutputFile* output, TransferSignals* signals,
                                 const TransferOptions& options)
    : CThread(mutex, doneEvent), file(output), signals_(signals), tool_(options) {}

int CDownloadThread::run() {
  if (task->DownloadedPos.load() == task->EndPos) {
    task->TaskStatus = TASK_DONE;
    return 1;
  }
  tool_.httpDownloadContent(task->RemotePath, task->DownloadedPos.load(), task->EndPos, this);
  task->RequestTimes.fetch_add(1);
  // A range that is complete now is done at once: handing it out again only to find that
  // out would cost every range a round trip through the driver.
  task->TaskStatus = task->DownloadedPos.load() == task->EndPos ? TASK_DONE : TASK_TRIED;
  return 1;
}

namespace {
constexpr size_t kPendingLimit = 256 * 1024;
}  // namespace

void CDownloadThread::beginResponse(int64_t first) {
  response_.reset();
  askedFrom_ = first;
  pendingAt_ = first;
  pending_.clear();
  pending_.reserve(kPendingLimit);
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

size_t CDownloadThread::takeBody(const char* data, size_t size) {
  const int64_t next = pendingAt_ + static_cast<int64_t>(pending_.size());
  const int64_t room = task->lastByte() + 1 - next;
  const size_t take = room <= 0 ? 0 : static_cast<size_t>(std::min<int64_t>(room, static_cast<int64_t>(size)));
  pending_.insert(pending_.end(), data, data + take);
  // Full, or the range is complete: into the file now.
  if ((pending_.size() >= kPendingLimit || take < size || take == static_cast<size_t>(room)) && !flush()) return 0;
  return take;
}

bool CDownloadThread::finishResponse() { return flush(); }

bool CDownloadThread::flush() {
  if (pending_.empty()) return true;
  size_t written = 0;
  {
    std::lock_guard<qv::platform::NamedLock> lock(*writeMutex);
    written = file->writeAt(pendingAt_, pending_.data(), pending_.size());
    publish(pendingAt_ + static_cast<int64_t>(written));
  }
  const bool complete = written == pending_.size();
  pendingAt_ += static_cast<int64_t>(written);
  pending_.clear();
  return complete;
}

void CDownloadThread::publish(int64_t writtenUpTo) {
  int64_t pos = writtenUpTo;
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
  // Binary reading and writing; an existing file keeps its content, a missing one is made.
  if (!file_.isOpen() && !file_.open(outputPath_)) return 0;
  int started = 0;
  for (int i = 0; i < count; ++i) {
    if (addWorker(std::make_unique<CDownloadThread>(&writeMutex, &workerDone_, &file_, &signals_, options_)))
      ++started;
  }
  return started;
}
