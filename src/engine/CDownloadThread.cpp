#include "engine/CDownloadThread.h"

#include <algorithm>
#include <chrono>

#include <easylogging++.h>

CDownloadThread::CDownloadThread(qv::platform::NamedLock* mutex, qv::platform::WakeEvent* doneEvent,
                                 qv::platform::OutputFile* output, TransferSignals* signals,
                                 const TransferOptions& options)
    : CThread(mutex, doneEvent), file(output), signals_(signals), tool_(options, signals) {}

int CDownloadThread::run() {
  // Tasks of the run that are complete already need no bytes.
  while (runAt_ < run_.size() && run_[runAt_]->DownloadedPos.load() == run_[runAt_]->EndPos) {
    run_[runAt_]->TaskStatus = TASK_DONE;
    ++runAt_;
  }
  if (runAt_ == run_.size()) return 1;
  task = run_[runAt_];
  DownloadTask* first = task;
  // One request for the whole run; each task is marked done as its last byte is written.
  const CURLcode rc = tool_.httpDownloadContent(first->RemotePath, first->DownloadedPos.load(), run_.back()->EndPos, this);
  first->RequestTimes.fetch_add(1);
  afterRequest(rc);
  // The task the request ended in is complete or was tried; the ones after it were not reached.
  for (size_t i = runAt_; i < run_.size(); ++i) {
    DownloadTask* t = run_[i];
    if (t->DownloadedPos.load() == t->EndPos) {
      t->TaskStatus = TASK_DONE;
    } else {
      t->TaskStatus = i == runAt_ ? TASK_TRIED : TASK_NEW;
    }
  }
  return 1;
}

namespace {
constexpr size_t kPendingLimit = 256 * 1024;
// Pause after a request that brought nothing: doubles from the first to the last.
constexpr uint32_t kBackOffFirstMs = 250;
constexpr uint32_t kBackOffMaxMs = 4000;
// How long one wait for the write lock lasts before the stop is looked at again.
constexpr std::chrono::milliseconds kLockWait{100};
}  // namespace

void CDownloadThread::afterRequest(CURLcode rc) {
  const long status = response_.status;
  const bool stopped = signals_ && signals_->abort.load();
  const bool broughtNothing = taken_ == 0;
  const bool refused = status == 403 || status == 429 || status == 503;
  const bool noConnection = rc == CURLE_COULDNT_CONNECT || rc == CURLE_RECV_ERROR || rc == CURLE_SEND_ERROR ||
                            rc == CURLE_GOT_NOTHING;
  if (!stopped && signals_ && (refused || (broughtNothing && noConnection))) signals_->failedRequests.fetch_add(1);
  if (stopped || !broughtNothing) {
    emptyRequests_ = 0;
    return;
  }
  ++emptyRequests_;
  // Busy answers wait for their Retry-After (the pause all workers keep) instead.
  if (status == 429 || status == 503 || !signals_) return;
  const int doublings = std::min(emptyRequests_ - 1, 8);
  const uint32_t pause = std::min(kBackOffFirstMs << doublings, kBackOffMaxMs);
  signals_->sleepUnlessAborted(pause);
}

void CDownloadThread::beginResponse(int64_t first) {
  response_.reset();
  askedFrom_ = first;
  pendingAt_ = first;
  pending_.clear();
  pending_.reserve(kPendingLimit);
  checked_ = 0;
  taken_ = 0;
}

bool CDownloadThread::acceptResponse() {
  if (checked_ == 0) {
    const int64_t total = signals_ ? signals_->contentLength.load() : 0;
    // A total other than the probed length: the file changed on the server meanwhile.
    const bool sameFile = response_.rangeTotal < 0 || total <= 0 || response_.rangeTotal == total;
    checked_ = (response_.status == 206 && response_.rangeStart == askedFrom_ && sameFile) ? 1 : -1;
    if (checked_ < 0) {
      LOG(INFO) << " Thread: " << task->TaskId << " Range refused: status " << response_.status
                << ", Content-Range start " << response_.rangeStart << ", asked " << askedFrom_
                << ", total " << response_.rangeTotal << ", expected " << total;
      // A whole-file answer, or a partial one from elsewhere: asking again cannot help.
      if ((response_.status == 200 || response_.status == 206) && signals_) signals_->rangeRefused = true;
    }
  }
  return checked_ > 0;
}

size_t CDownloadThread::takeBody(const char* data, size_t size) {
  size_t taken = 0;
  while (taken < size) {
    const int64_t next = pendingAt_ + static_cast<int64_t>(pending_.size());
    // A batch holds bytes of one task only, so a task is done as soon as its batch is written.
    // Past the run's last task there is no room: the answer runs past the range.
    const int64_t room = task->lastByte() + 1 - next;
    if (room <= 0) break;
    const size_t take = static_cast<size_t>(
        std::min<int64_t>({room, static_cast<int64_t>(size - taken), static_cast<int64_t>(kPendingLimit - pending_.size())}));
    pending_.insert(pending_.end(), data + taken, data + taken + take);
    taken += take;
    taken_ += static_cast<int64_t>(take);
    if (signals_) signals_->received.fetch_add(static_cast<int64_t>(take));
    if ((pending_.size() >= kPendingLimit || take == static_cast<size_t>(room)) && !flush()) return 0;
  }
  return taken;
}

bool CDownloadThread::finishResponse() { return flush(); }

bool CDownloadThread::flush() {
  if (pending_.empty()) return true;
  size_t written = 0;
  if (!lockForWrite()) {
    pending_.clear();  // stopped: the range stays open where the file ends
    return false;
  }
  written = file->writeAt(pendingAt_, pending_.data(), pending_.size());
  publish(pendingAt_ + static_cast<int64_t>(written));
  writeMutex->unlock();
  const bool complete = written == pending_.size();
  pendingAt_ += static_cast<int64_t>(written);
  pending_.clear();
  return complete;
}

bool CDownloadThread::lockForWrite() {
  for (;;) {
    if (writeMutex->tryLockFor(kLockWait)) return true;
    if (signals_ && signals_->abort.load()) return false;
  }
}

void CDownloadThread::publish(int64_t writtenUpTo) {
  if (writtenUpTo > task->lastByte()) {
    // The task's last byte is in the file: done now, whatever happens to the rest of the run.
    task->DownloadedPos = task->EndPos;
    task->TaskStatus = TASK_DONE;
    if (runAt_ + 1 < run_.size()) task = run_[++runAt_];
    return;
  }
  // Ended just before a non-final task's last byte. DownloadedPos == EndPos means complete, so
  // step back one byte: the next request fetches it again with the missing one.
  task->DownloadedPos = writtenUpTo == task->EndPos ? task->EndPos - 1 : writtenUpTo;
}

CDownloadThreadManager::CDownloadThreadManager(std::string outputPath, TransferOptions options)
    : outputPath_(std::move(outputPath)), options_(std::move(options)) {}

CDownloadThreadManager::~CDownloadThreadManager() {
  signals_.abortAll();
  shutdownWorkers();  // before the file closes
}

int CDownloadThreadManager::createThreads(int count) {
  // Writes never go unguarded: without the lock there is no download.
  if (!writeMutex.valid()) {
    LOG(INFO) << " [Error]: " << "cannot create the write lock mutex_for_downloadthread";
    lockMissing_ = true;
    return 0;
  }
  // Binary reading and writing; an existing file keeps its content, a missing one is made.
  if (!file_.isOpen() && !file_.open(outputPath_)) return 0;
  int started = 0;
  for (int i = 0; i < count; ++i) {
    if (addWorker(std::make_unique<CDownloadThread>(&writeMutex, &workerDone_, &file_, &signals_, options_)))
      ++started;
  }
  return started;
}
