#include "engine/CDownloadThread.h"

#include <algorithm>
#include <chrono>

#include <easylogging++.h>

#include "engine/RemoteProber.h"
#include "engine/SplitRule.h"

CDownloadThread::CDownloadThread(WriteLock* mutex, qv::platform::WakeEvent* doneEvent,
                                 qv::platform::OutputFile* output, TransferSignals* signals,
                                 const TransferOptions& options)
    : CThread(mutex, doneEvent), file(output), signals_(signals), tool_(options, signals) {}

namespace {
constexpr size_t kPendingLimit = 256 * 1024;
// A piece of at least this size is written at once instead of being gathered.
constexpr size_t kDirectWrite = 64 * 1024;
// A batch waits at most this long for more bytes before it is written.
constexpr uint32_t kPendingMaxAgeMs = 500;
// Pause after a request that brought nothing: doubles from the first to the last.
constexpr uint32_t kBackOffFirstMs = 250;
constexpr uint32_t kBackOffMaxMs = 4000;
// How long one wait for the write lock lasts before the stop is looked at again.
constexpr std::chrono::milliseconds kLockWait{100};

// The request's last byte for a run ending with task: the end of its own part. The task at
// the end of the file keeps the length as its EndPos, but no request asks past the last byte:
// strict servers refuse such a range outright.
int64_t requestLast(const DownloadTask* task) { return task->ownLast(); }

// One part of task is in the file; the last one makes it done, and its parent one part closer.
void finishPart(DownloadTask* task) {
  if (task->openParts.fetch_sub(1) != 1) return;
  task->DownloadedPos = task->EndPos;
  task->TaskStatus = TASK_DONE;
  if (task->parent) finishPart(task->parent);
}

}  // namespace

int CDownloadThread::run() {
  if (aheadUrl_) {
    // A header request: the cheapest that leaves a kept connection behind, to wherever the
    // address leads.
    const std::string* url = aheadUrl_;
    aheadUrl_ = nullptr;
    tool_.warmUp(*url, RemoteProber::kMaxRedirects);
    return 1;
  }
  DownloadTask* first = nullptr;
  int64_t from = 0;
  int64_t last = 0;
  {
    std::lock_guard<std::mutex> lock(spanLock_);
    // Tasks of the run that are complete already need no bytes.
    while (runAt_ < run_.size() && run_[runAt_]->DownloadedPos.load() == run_[runAt_]->EndPos) {
      run_[runAt_]->TaskStatus = TASK_DONE;
      ++runAt_;
    }
    if (runAt_ == run_.size()) return 1;
    task = run_[runAt_];
    first = task;
    from = first->DownloadedPos.load();
    last = requestLast(run_.back());
    const int64_t length = signals_ ? signals_->contentLength.load() : 0;
    if (length > 0) last = std::min(last, length - 1);
    askedLast_ = last;
    takenUpTo_ = from;
    requestTick_ = qv::platform::tickCount();
    firstByteTick_ = 0;
    cut_ = false;
    active_ = true;
  }
  // One request for the whole run; each task is marked done as its last byte is written.
  const CURLcode rc = tool_.httpDownloadContent(first->RemotePath.str(), from, last, this);
  first->root()->RequestTimes.fetch_add(1);
  // What the next request will wait for its first byte: a connection that ended with an
  // error (or a cut) is made anew.
  const int64_t wait = tool_.lastAnswerWaitMs();
  const int64_t setUp = tool_.lastSetUpMs();
  if (wait >= 0) latencyMs_ = wait + (rc == CURLE_OK ? 0 : std::max<int64_t>(setUp, 0));
  afterRequest(rc);
  std::lock_guard<std::mutex> lock(spanLock_);
  active_ = false;
  if (firstByteTick_ != 0 && takenUpTo_ > askedFrom_) {
    const uint32_t ms = std::max<uint32_t>(qv::platform::tickDiff(qv::platform::tickCount(), firstByteTick_), 1);
    speed_ = static_cast<double>(takenUpTo_ - askedFrom_) / ms;
  }
  // The task the request ended in was tried; the ones after it were not reached. Tasks whose
  // own part is in the file are done or wait only for pieces other workers fetch.
  for (size_t i = runAt_; i < run_.size(); ++i) {
    DownloadTask* t = run_[i];
    if (!t->ownPartWritten()) t->TaskStatus = i == runAt_ ? TASK_TRIED : TASK_NEW;
  }
  return 1;
}

int64_t CDownloadThread::bytesLeft() {
  std::lock_guard<std::mutex> lock(spanLock_);
  if (!active_ || run_.empty()) return 0;
  return run_.back()->ownLast() + 1 - takenUpTo_;
}

std::vector<DownloadTask*> CDownloadThread::cedeTail(
    const std::function<DownloadTask*(DownloadTask*, int64_t)>& makePiece, const CThread& helper) {
  std::lock_guard<std::mutex> lock(spanLock_);
  if (!active_ || run_.empty()) return {};
  const int64_t end = run_.back()->ownLast() + 1;
  const uint32_t now = qv::platform::tickCount();
  split_rule::Pace pace;
  pace.waitingMs = qv::platform::tickDiff(now, requestTick_);
  if (firstByteTick_ != 0) {
    pace.receivingMs = qv::platform::tickDiff(now, firstByteTick_);
    pace.bytes = takenUpTo_ - askedFrom_;
  }
  split_rule::Helper idle;
  idle.latencyMs = helper.lastLatencyMs();
  idle.bytesPerMs = helper.lastBytesPerMs();
  const int64_t at = split_rule::cutAt(takenUpTo_, end, pace, idle);
  if (at < 0) return {};
  size_t j = runAt_;
  while (j < run_.size() && run_[j]->ownLast() < at) ++j;
  if (j == run_.size()) return {};
  std::vector<DownloadTask*> tail;
  size_t keep = j;
  if (at > run_[j]->StartPos) {
    tail.push_back(makePiece(run_[j], at));
    keep = j + 1;
  }
  tail.insert(tail.end(), run_.begin() + static_cast<std::ptrdiff_t>(keep), run_.end());
  run_.resize(keep);
  cut_ = true;
  LOG(INFO) << " Thread: " << run_[runAt_]->TaskId << " hands over bytes " << at << "-" << end - 1;
  return tail;
}

void CDownloadThread::afterRequest(CURLcode rc) {
  const long status = response_.status;
  const bool stopped = signals_ && signals_->abort.load();
  const bool broughtNothing = taken_ == 0;
  const bool refused = status == 403 || status == 429 || status == 503;
  // A secure connection that could not be made is no connection either.
  const bool noConnection = rc == CURLE_COULDNT_CONNECT || rc == CURLE_RECV_ERROR || rc == CURLE_SEND_ERROR ||
                            rc == CURLE_GOT_NOTHING || tool_.tlsFailure() != DownloadFailure::None;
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
  {
    std::lock_guard<std::mutex> lock(spanLock_);
    takenUpTo_ = first;
    askedFrom_ = first;
  }
  response_.reset();
  pendingAt_ = first;
  bodyAt_ = first;
  pending_.clear();
  pending_.reserve(kPendingLimit);
  checked_ = 0;
  taken_ = 0;
}

bool CDownloadThread::acceptResponse() {
  if (checked_ != 0) return checked_ > 0;
  const int64_t total = signals_ ? signals_->contentLength.load() : 0;
  const int32_t id = task ? task->TaskId : 0;
  if (response_.status == 200) {
    // The whole file from byte 0, whatever range was asked. It is the file probed only with
    // the probed length (or none said).
    const bool sameLength = response_.contentLength < 0 || total <= 0 || response_.contentLength == total;
    const bool askedAll = askedFrom_ == 0 && total > 0 && askedLast_ == total - 1;
    const bool stream = signals_ && signals_->oneStream.load();
    if (sameLength && (askedAll || stream)) {
      if (askedFrom_ > 0)
        LOG(INFO) << " Thread: " << id << " The server ignores ranges: the file comes again from byte 0, bytes before "
                  << askedFrom_ << " are in the file already";
      bodyAt_ = 0;
      checked_ = 1;
      return true;
    }
    LOG(INFO) << " Thread: " << id << " Range refused: status 200, length " << response_.contentLength << ", asked "
              << askedFrom_ << "-" << askedLast_ << ", expected " << total;
    if (signals_) {
      // Another length: the file changed since the probe. The same length: one stream will do.
      if (sameLength) {
        signals_->rangesIgnored = true;
      } else {
        signals_->rangeRefused = true;
      }
    }
    checked_ = -1;
    return false;
  }
  // A total other than the probed length: the file changed on the server meanwhile.
  const bool sameFile = response_.rangeTotal < 0 || total <= 0 || response_.rangeTotal == total;
  checked_ = (response_.status == 206 && response_.rangeStart == askedFrom_ && sameFile) ? 1 : -1;
  if (checked_ < 0) {
    LOG(INFO) << " Thread: " << id << " Range refused: status " << response_.status << ", Content-Range start "
              << response_.rangeStart << ", asked " << askedFrom_ << ", total " << response_.rangeTotal
              << ", expected " << total;
    // A partial answer from elsewhere: asking again cannot help.
    if (response_.status == 206 && signals_) signals_->rangeRefused = true;
  }
  return checked_ > 0;
}

size_t CDownloadThread::takeBody(const char* data, size_t size) {
  size_t taken = 0;
  while (taken < size) {
    size_t take = 0;
    size_t pass = 0;
    bool taskEnds = false;
    {
      std::lock_guard<std::mutex> lock(spanLock_);
      if (firstByteTick_ == 0) {
        firstByteTick_ = qv::platform::tickCount();
        if (firstByteTick_ == 0) firstByteTick_ = 1;
      }
      const int64_t next = pendingAt_ + static_cast<int64_t>(pending_.size());
      if (bodyAt_ < next) {
        pass = static_cast<size_t>(std::min<int64_t>(next - bodyAt_, static_cast<int64_t>(size - taken)));
      } else {
        // A batch holds bytes of one task only, so a task is done as soon as its batch is
        // written. Past the own part of the run's last task there is no room: the answer runs
        // past the range, or another worker has taken over the rest.
        const int64_t room = task->ownLast() + 1 - next;
        if (room <= 0 || bodyAt_ > next) break;
        take = static_cast<size_t>(std::min<int64_t>(
            {room, static_cast<int64_t>(size - taken), static_cast<int64_t>(kPendingLimit - pending_.size())}));
        takenUpTo_ = next + static_cast<int64_t>(take);
        taskEnds = take == static_cast<size_t>(room);
      }
    }
    if (pass > 0) {
      // Received again, not written: the file holds these bytes already.
      if (signals_) signals_->received.fetch_add(static_cast<int64_t>(pass));
      bodyAt_ += static_cast<int64_t>(pass);
      taken += pass;
      continue;
    }
    // Counted as received once written (write()): a disk that takes nothing never looks
    // like a live transfer.
    if (signals_) signals_->held.fetch_add(static_cast<int64_t>(take));
    bodyAt_ += static_cast<int64_t>(take);
    taken_ += static_cast<int64_t>(take);
    if (pending_.empty() && (take >= kDirectWrite || taskEnds)) {
      // Large pieces go to the file as they are, without a copy.
      if (!write(data + taken, take)) return 0;
      taken += take;
      continue;
    }
    if (pending_.empty()) pendingSinceTick_ = qv::platform::tickCount();
    pending_.insert(pending_.end(), data + taken, data + taken + take);
    taken += take;
    const bool old = qv::platform::tickDiff(qv::platform::tickCount(), pendingSinceTick_) >= kPendingMaxAgeMs;
    if ((pending_.size() >= kPendingLimit || taskEnds || old) && !flush()) return 0;
  }
  return taken;
}

size_t CDownloadThread::bodyArrived(const char* data, size_t size) {
  const DownloadTask* const at = task;  // the bytes may finish it and move on to the next
  if (!acceptResponse()) return 0;
  const size_t written = takeBody(data, size);
  if (written != size && !runWasCut()) {
    LOG(INFO) << " Thread: " << at->TaskId << " Write Error. Task id\xa3\xba" << at->TaskId
              << " Download to:" << at->DownloadedPos.load() << " Receive:" << size << " Write:" << written
              << " Task EndPos:" << at->EndPos;
  }
  return written;
}

bool CDownloadThread::runWasCut() {
  std::lock_guard<std::mutex> lock(spanLock_);
  return cut_;
}

bool CDownloadThread::finishResponse() { return flush(); }

bool CDownloadThread::flush() {
  if (pending_.empty()) return true;
  const bool complete = write(pending_.data(), pending_.size());
  pending_.clear();
  return complete;
}

bool CDownloadThread::write(const char* data, size_t size) {
  if (!lockForWrite()) {
    // Stopped: the range stays open where the file ends.
    if (signals_) signals_->held.fetch_sub(static_cast<int64_t>(size));
    return false;
  }
  uint32_t error = 0;
  const int64_t at = pendingAt_;
  const size_t written = file->writeAt(at, data, size, &error);
  // Off the held count before the position moves: a progress reading never counts them twice.
  if (signals_) {
    signals_->held.fetch_sub(static_cast<int64_t>(size));
    signals_->received.fetch_add(static_cast<int64_t>(written));
  }
  const int64_t next = publish(at + static_cast<int64_t>(written));
  writeMutex->unlock();
  pendingAt_ = next;
  if (written == size) return true;
  LOG(INFO) << " [Error]: " << "Thread: " << (task ? task->TaskId : 0) << " cannot write bytes "
            << at + static_cast<int64_t>(written) << "-" << at + static_cast<int64_t>(size) - 1 << ": error " << error
            << " (" << qv::platform::systemErrorText(error) << ")";
  if (signals_) signals_->failWrite(error);
  return false;
}

bool CDownloadThread::lockForWrite() {
  for (;;) {
    if (writeMutex->try_lock_for(kLockWait)) return true;
    if (signals_ && signals_->abort.load()) return false;
  }
}

int64_t CDownloadThread::publish(int64_t writtenUpTo) {
  std::lock_guard<std::mutex> lock(spanLock_);
  const int64_t own = task->ownLast();
  if (writtenUpTo > own) {
    // The task's own part is in the file: done now (or once its pieces are), whatever
    // happens to the rest of the run.
    task->DownloadedPos = own == task->lastByte() ? task->EndPos : own + 1;
    finishPart(task);
    if (runAt_ + 1 < run_.size()) {
      task = run_[++runAt_];
      // A stream's run may leave out ranges already in the file: the next bytes go where this
      // task stands.
      return task->DownloadedPos.load();
    }
    return writtenUpTo;
  }
  // Ended just before a non-final task's last byte. DownloadedPos == EndPos means complete, so
  // step back one byte: the next request fetches it again with the missing one.
  task->DownloadedPos = writtenUpTo == task->EndPos ? task->EndPos - 1 : writtenUpTo;
  return writtenUpTo;
}

CDownloadThreadManager::CDownloadThreadManager(std::string outputPath, TransferOptions options)
    : outputPath_(std::move(outputPath)),
      options_(std::move(options)),
      file_(options_.makeOutput ? options_.makeOutput() : std::make_unique<qv::platform::OutputFile>()) {}

CDownloadThreadManager::~CDownloadThreadManager() {
  signals_.abortAll();
  shutdownWorkers();  // before the file closes
}

int CDownloadThreadManager::createThreads(int count) {
  // Binary reading and writing; an existing file keeps its content, a missing one is made.
  if (!file_->isOpen() && !file_->open(outputPath_)) return 0;
  int started = 0;
  for (int i = 0; i < count; ++i) {
    if (addWorker(std::make_unique<CDownloadThread>(&writeMutex, &workerDone_, file_.get(), &signals_, options_)))
      ++started;
  }
  return started;
}
