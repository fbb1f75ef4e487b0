#include "engine/CDownloadThread.h"

#include <algorithm>
#include <chrono>

#include <easylogging++.h>

#include "engine/RemoteProber.h"
#include "engine/SplitRule.h"

CDownloadThread::CDownloadThread(qv::platform::TimedLock* mutex, qv::platform::WakeEvent* doneEvent,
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
    tool_.warmUp(*url, RemoteProber::kMaxRedirects, aheadFresh_);
    // A warm-up that made no connection says so: a probe must not judge by an older one.
    lastConnectUs_ = tool_.lastConnectUs();
    noteConnect();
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
  const CURLcode rc = tool_.httpDownloadContent(source_ ? source_->address : first->RemotePath.str(), from, last, this);
  first->root()->RequestTimes.fetch_add(1);
  noteConnect();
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
    if (source_) source_->lastSpeed = speed_.load() * 1000.0;
  }
  // The task the request ended in was tried; the ones after it were not reached. Tasks whose
  // own part is in the file are done or wait only for pieces other workers fetch.
  for (size_t i = runAt_; i < run_.size(); ++i) {
    DownloadTask* t = run_[i];
    if (!t->ownPartWritten()) t->TaskStatus = i == runAt_ ? TASK_TRIED : TASK_NEW;
  }
  return 1;
}

void CDownloadThread::noteConnect() {
  const int64_t us = tool_.lastConnectUs();
  if (us < 0) return;
  lastConnectUs_ = us;
  const int64_t least = minConnectUs_.load();
  if (least < 0 || us < least) minConnectUs_ = us;
}

int64_t CDownloadThread::bytesLeft() {
  std::lock_guard<std::mutex> lock(spanLock_);
  // An answer without a length keeps its whole run: its claims come only at its end.
  if (!active_ || run_.empty() || unsized_) return 0;
  return run_.back()->ownLast() + 1 - takenUpTo_;
}

std::vector<DownloadTask*> CDownloadThread::cedeTail(
    const std::function<DownloadTask*(DownloadTask*, int64_t)>& makePiece, const CThread& helper, bool freshHelper) {
  std::lock_guard<std::mutex> lock(spanLock_);
  if (!active_ || run_.empty() || unsized_) return {};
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
  idle.fresh = freshHelper;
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
  if (source_ && !stopped) {
    if (!broughtNothing) {
      source_->failuresInARow = 0;
    } else if (refused || noConnection || status >= 400) {
      source_->failuresInARow.fetch_add(1);
    }
  }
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

http_headers::Validator CDownloadThread::validator() const {
  if (source_ && source_->mirror) return source_->validator;
  return signals_ ? signals_->validator() : http_headers::Validator();
}

bool CDownloadThread::mirrorRefused(const char* why) {
  if (!source_ || !source_->mirror) return false;
  if (source_->drop()) LOG(INFO) << " Mirror " << source_->address << " given up: " << why;
  return true;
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
  {
    std::lock_guard<std::mutex> lock(spanLock_);
    unsized_ = false;
  }
  unsizedAt_ = runAt_;
  unsizedHeld_ = 0;
  unsizedTooLong_ = false;
}

bool CDownloadThread::acceptResponse() {
  if (checked_ != 0) return checked_ > 0;
  const int64_t total = signals_ ? signals_->contentLength.load() : 0;
  const int32_t id = task ? task->TaskId : 0;
  checked_ = -1;
  // An encoded body is not the file's bytes, whatever its range says; asking again brings the same.
  if (!response_.identityEncoded()) {
    LOG(INFO) << " Thread: " << id << " Answer refused: Content-Encoding " << response_.contentEncoding;
    if (!mirrorRefused("it sends the file encoded") && signals_) signals_->encodedAnswer = true;
    return false;
  }
  const http_headers::Validator probed = validator();
  const http_headers::Validator answered = response_.validator();
  if (response_.status == 200) {
    // The request carried If-Range: a whole-file answer says the server has another version,
    // unless it names the probe's own (a server that ignores ranges altogether).
    const bool sameVersion = !http_headers::otherVersion(probed, answered) &&
                             ((!probed.etag.empty() && probed.etag == answered.etag) ||
                              (!probed.lastModified.empty() && probed.lastModified == answered.lastModified));
    if (!probed.empty() && !sameVersion) {
      LOG(INFO) << " Thread: " << id << " Answer refused: status 200 to If-Range, " << answered.describe()
                << ", probed " << probed.describe();
      if (!mirrorRefused("it has another version of the file") && signals_) signals_->noteOtherVersion(answered);
      return false;
    }
    // The whole file from byte 0, whatever range was asked. It is the file probed only with
    // the probed length; one without a length only if it ends exactly there.
    const bool sized = response_.contentLength >= 0;
    const bool sameLength = !sized || total <= 0 || response_.contentLength == total;
    const bool askedAll = askedFrom_ == 0 && total > 0 && askedLast_ == total - 1;
    const bool stream = signals_ && signals_->oneStream.load();
    if (sameLength && (askedAll || stream) && (sized || total > 0)) {
      if (askedFrom_ > 0)
        LOG(INFO) << " Thread: " << id << " The server ignores ranges: the file comes again from byte 0, bytes before "
                  << askedFrom_ << " are in the file already";
      if (!sized) {
        LOG(INFO) << " Thread: " << id << " An answer without a length: its bytes count only if it ends at " << total;
        std::lock_guard<std::mutex> lock(spanLock_);
        unsized_ = true;
      }
      bodyAt_ = 0;
      checked_ = 1;
      return true;
    }
    LOG(INFO) << " Thread: " << id << " Range refused: status 200, length " << response_.contentLength << ", asked "
              << askedFrom_ << "-" << askedLast_ << ", expected " << total;
    if (!mirrorRefused("it does not answer ranges") && signals_) {
      // Another length: the file changed since the probe. The same length: one stream will do.
      if (sameLength) {
        signals_->rangesIgnored = true;
      } else {
        signals_->rangeRefused = true;
      }
    }
    return false;
  }
  // A partial answer of another version (edges of a content-delivery network that serve two
  // versions side by side) would splice two files.
  if (response_.status == 206 && http_headers::otherVersion(probed, answered)) {
    LOG(INFO) << " Thread: " << id << " Answer refused: another version of the file, " << answered.describe()
              << ", probed " << probed.describe();
    if (!mirrorRefused("it has another version of the file") && signals_) signals_->noteOtherVersion(answered);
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
    if (response_.status == 206 && !mirrorRefused("it answers other ranges or another length") && signals_)
      signals_->rangeRefused = true;
  }
  return checked_ > 0;
}

size_t CDownloadThread::takeUnsized(const char* data, size_t size) {
  const int64_t total = signals_ ? signals_->contentLength.load() : 0;
  // Past the probed length it is not the file: the transfer ends, nothing of it counts.
  const int64_t room = std::max<int64_t>(total - bodyAt_, 0);
  const size_t fits = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size), room));
  const int64_t end = bodyAt_ + static_cast<int64_t>(fits);
  // Written where the run's tasks need bytes, and claimed only once the answer has ended at
  // the probed length (finishResponse).
  while (unsizedAt_ < run_.size() && bodyAt_ < end) {
    DownloadTask* t = run_[unsizedAt_];
    const int64_t last = t->ownLast();
    const int64_t from = std::max(bodyAt_, t->ownPartWritten() ? last + 1 : t->DownloadedPos.load());
    const int64_t to = std::min(end, last + 1);
    if (from < to) {
      if (signals_) signals_->held.fetch_add(to - from);
      unsizedHeld_ += to - from;
      if (!lockForWrite()) return 0;
      const size_t want = static_cast<size_t>(to - from);
      uint32_t error = 0;
      const size_t written = file->writeAt(from, data + (from - bodyAt_), want, &error);
      writeMutex->unlock();
      if (written != want) {
        LOG(INFO) << " [Error]: " << "Thread: " << (task ? task->TaskId : 0) << " cannot write bytes "
                  << from + static_cast<int64_t>(written) << "-" << to - 1 << ": error " << error << " ("
                  << qv::platform::systemErrorText(error) << ")";
        if (signals_) signals_->failWrite(error);
        return 0;
      }
    }
    if (to < last + 1) break;
    ++unsizedAt_;
  }
  // Counted once written, as every other answer's bytes.
  if (signals_) signals_->received.fetch_add(static_cast<int64_t>(fits));
  bodyAt_ = end;
  taken_ += static_cast<int64_t>(fits);
  if (fits < size) unsizedTooLong_ = true;
  return fits;
}

bool CDownloadThread::finishUnsized() {
  const int64_t total = signals_ ? signals_->contentLength.load() : 0;
  const int32_t id = task ? task->TaskId : 0;
  const bool whole = !unsizedTooLong_ && bodyAt_ == total;
  if (whole && !run_.empty()) {
    std::lock_guard<std::mutex> lock(spanLock_);
    for (; runAt_ < run_.size(); ++runAt_) {
      DownloadTask* t = run_[runAt_];
      if (t->ownPartWritten()) continue;
      const int64_t own = t->ownLast();
      t->DownloadedPos = own == t->lastByte() ? t->EndPos : own + 1;
      finishPart(t);
    }
    runAt_ = run_.size() - 1;
    task = run_.back();
  }
  if (signals_) signals_->held.fetch_sub(unsizedHeld_);
  unsizedHeld_ = 0;
  if (whole) {
    LOG(INFO) << " Thread: " << id << " The answer without a length ended at " << total << ": its bytes are kept";
  } else {
    LOG(INFO) << " Thread: " << id << " The answer without a length ended at " << bodyAt_
              << (unsizedTooLong_ ? " and went on" : "") << " of " << total << " bytes: none of them counts";
  }
  return whole;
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
        answersStarted_.fetch_add(1);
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
  // A source given up ends its requests; what they wrote stays, the rest goes elsewhere.
  if (source_ && source_->dropped.load()) return 0;
  if (!acceptResponse()) return 0;
  if (unsized_) return takeUnsized(data, size);
  const size_t written = takeBody(data, size);
  if (written != size && !runWasCut() && !(source_ && source_->dropped.load())) {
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

bool CDownloadThread::finishResponse() { return unsized_ ? finishUnsized() : flush(); }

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
  if (source_) source_->bytes.fetch_add(static_cast<int64_t>(written));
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
