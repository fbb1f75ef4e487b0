#include "engine/CDownloader.h"

#include <algorithm>
#include <cmath>

#include <easylogging++.h>

#include "platform/File.h"
#include "platform/Ticks.h"

// The progress and speed figures come out the same in the 32-bit build as in the x86_64 one
// the tests run only with SSE2 arithmetic: x87's wider intermediates round differently.
#if defined(__i386__) && !defined(__SSE2_MATH__)
#error "the 32-bit build needs -msse2 -mfpmath=sse (cmake/CompilerFlags.cmake)"
#endif

namespace {
// The driver wakes when a worker finishes; otherwise it looks again after this long.
constexpr uint32_t kPassWaitMs = 20;
// While running, the task-information file is written this often when anything changed, and
// no more often: each save first waits for the disk to hold the bytes it claims. A kill or a
// power cut loses about this long of the download.
constexpr uint32_t kSaveEveryMs = 1000;
// A source is given up after this many requests in a row that brought nothing, or when its
// connections each bring less than a kSourceCrawl-th of the best one's in kSourceSlowWatches
// looks in a row, one every kSourceWatchMs.
constexpr int kSourceFailures = 3;
constexpr double kSourceCrawl = 10.0;
constexpr int kSourceSlowWatches = 3;
constexpr uint32_t kSourceWatchMs = 1000;
// Whole-file answers that end before anything new arrives, in a row: the server's body is
// shorter than its length, and asking again cannot help.
constexpr int kFruitlessStreams = 3;
}  // namespace

CDownloader::CDownloader(std::string remotePath, std::string localPath, std::string taskInfoPath, int workerCount,
                         TransferOptions options)
    : givenAddress_(remotePath),
      localPath_(localPath),
      taskInfoPath_(taskInfoPath),
      workerCount_(workerCount),
      options_(options),
      connections_(workerCount, options.maxConnections),
      adaptive_(options.maxConnections > workerCount && workerCount > 1),
      tasks_(std::move(remotePath), localPath, std::move(taskInfoPath), options),
      pool_(std::move(localPath), options) {
  progress.sampleTick = qv::platform::tickCount();
  connectionTarget_ = workerCount;
  tasks_.setSignals(&pool_.signals());
  driver_.start([this] { driverThread(); });
}

CDownloader::~CDownloader() {
  if (driver_.started()) {
    stop();
    waitDriver();
  }
}

errorcode CDownloader::downloadInit() {
  if (pool_.createThreads(workerCount_) == 0) {
    setupFailure_ = DownloadFailure::CannotOpenFile;
    return ERR_CREATE_THREADS;
  }
  // The workers connect while the length is probed, instead of one after the other or a
  // round trip later; their warm-up follows redirects like the probe, so that the connections
  // they keep lead to the host that serves the file. Requests go only where the probe ended.
  if (workerCount_ > 1) pool_.connectAhead(givenAddress_);
  const errorcode r = tasks_.loadDownloadTask();
  contentLength_ = tasks_.ContentLength;
  taskCount_ = tasks_.TasksCount;
  pool_.signals().contentLength = tasks_.ContentLength;
  pool_.signals().setValidator(tasks_.prober().validator());
  if (r == ERR_OK) {
    // Starting over: the old task file goes first, and only then may the output change, so
    // that a kill in between never leaves claims over bytes of another file.
    if (tasks_.generatedAnew() && !tasks_.removeTaskInfo()) {
      LOG(INFO) << " [Error]: " << "cannot remove " << taskInfoPath_;
      setupFailure_ = DownloadFailure::CannotOpenFile;
      return ERR_CREATE_THREADS;
    }
    // Bytes of an earlier, different file must not survive past the new end.
    if (tasks_.generatedAnew() && !pool_.discardOutput()) {
      LOG(INFO) << " [Error]: " << "cannot empty " << localPath_;
      setupFailure_ = DownloadFailure::CannotOpenFile;
      return ERR_CREATE_THREADS;
    }
    if (!tasks_.generatedAnew()) {
      // Resumed: the stored ranges must be in the file, and nothing may follow its end.
      const int64_t size = pool_.outputSize();
      tasks_.limitClaimsTo(size);
      if (size > tasks_.ContentLength && !pool_.cutOutput(tasks_.ContentLength))
        LOG(INFO) << " [Error]: " << "cannot cut " << localPath_ << " to " << tasks_.ContentLength << " bytes";
    }
    checkMirrors();
    // Each source may take as many connections as one.
    if (adaptive_) connections_.setCap(options_.maxConnections * static_cast<int>(sources_.size()));
    if (!roomForTheRest()) {
      setupFailure_ = DownloadFailure::DiskFull;
      return ERR_CREATE_THREADS;
    }
    worked = false;
    initialized_ = true;
    return ERR_OK;
  }
  LOG(INFO) << " [Error]: " << "error to loadDownloadTask";
  setupFailure_ = pool_.signals().abort.load() ? DownloadFailure::Stopped : tasks_.setupFailure();
  if (setupFailure_ == DownloadFailure::None) setupFailure_ = DownloadFailure::NoLength;
  return r;
}

bool CDownloader::roomForTheRest() {
  const int64_t needed = tasks_.ContentLength - tasks_.sumWritten();
  const std::string folder = qv::platform::folderOf(localPath_);
  int64_t free = 0;
  const bool known = options_.freeSpace ? options_.freeSpace(folder, &free) : qv::platform::freeSpace(folder, &free);
  if (!known) {
    LOG(INFO) << " Free space of " << folder << " cannot be told; the download goes ahead";
    return true;
  }
  bytesNeeded_ = needed;
  bytesFree_ = free;
  if (needed <= free) return true;
  LOG(INFO) << " [Error]: " << "not enough space in " << folder << ": " << needed << " bytes to write, " << free
            << " free";
  return false;
}

DownloadFailure CDownloader::failure() const {
  if (setupFailure_ != DownloadFailure::None) return setupFailure_;
  if (const uint32_t code = pool_.signals().writeError.load()) {
    switch (qv::platform::classifyWriteError(code)) {
      case qv::platform::WriteFault::DiskFull: return DownloadFailure::DiskFull;
      case qv::platform::WriteFault::FileTooLarge: return DownloadFailure::FileTooLarge;
      case qv::platform::WriteFault::Other: return DownloadFailure::WriteError;
    }
  }
  if (changedAgain_) return DownloadFailure::FileChanged;
  if (pool_.signals().encodedAnswer.load()) return DownloadFailure::EncodedAnswer;
  if (pool_.signals().rangeRefused.load()) return DownloadFailure::RangeRefused;
  return DownloadFailure::Incomplete;
}

bool CDownloader::complete() const {
  if (!initialized_ || tasks_.ContentLength <= 0 || !tasks_.everyRangeWritten()) return false;
  const int64_t size = pool_.outputSize();
  if (size != tasks_.ContentLength) {
    LOG(INFO) << " [Error]: " << "every range is written but the file holds " << size << " of "
              << tasks_.ContentLength << " bytes";
    return false;
  }
  return true;
}

void CDownloader::start() {
  state = STATE_RUNNING;
  control_.signal();
}

void CDownloader::stop() {
  state = STATE_STOPPING;
  pool_.signals().abortAll();
  control_.signal();
}

void CDownloader::abortTransfers() { pool_.signals().abortAll(); }

void CDownloader::waitDriver() { driver_.join(); }

void CDownloader::driverThread() {
  lastSaveTick_ = qv::platform::tickCount();
  for (;;) {
    const int32_t s = state.load();
    if (s == STATE_WAITING) {
      control_.waitFor(kPassWaitMs);
    } else if (s == STATE_RUNNING) {
      runningPass();
    } else {
      stopSequence();
      return;
    }
  }
}

void CDownloader::runningPass() {
  if (initialized_) {
    const uint32_t since = qv::platform::tickDiff(qv::platform::tickCount(), lastSaveTick_);
    if (since >= kSaveEveryMs &&
        (progress.downloadedBytes.load() != lastSavedBytes_ || tasks_.doneCount() != lastSavedDone_))
      save();
  }

  TransferSignals& signals = pool_.signals();
  if (const uint32_t code = signals.writeError.load()) {
    LOG(INFO) << " [Error]: " << "writing " << localPath_ << " failed (error " << code
              << "): the download stops, the bytes written stay";
    state = STATE_STOPPING;
    return;
  }
  // Before the range checks: another version's answer also names another total.
  if (signals.fileChanged.load()) {
    if (!startAgain()) {
      state = STATE_STOPPING;
      return;
    }
  }
  if (signals.encodedAnswer.load()) {
    LOG(INFO) << " [Error]: " << "the server sends the file encoded";
    state = STATE_STOPPING;
    return;
  }
  if (pool_.signals().rangeRefused.load()) {
    LOG(INFO) << " [Error]: " << "the server does not answer ranges";
    state = STATE_STOPPING;
    return;
  }
  if (signals.rangesIgnored.load() && !signals.oneStream.load()) {
    LOG(INFO) << " The server ignores ranges: one connection fetches the file from byte 0";
    signals.oneStream = true;
  }

  // Workers still busy once every task is done only end their requests (or their early
  // connection): the stop sequence ends them.
  if (tasks_.hasPending()) {
    worked = true;
    pool_.reclaim();
    tasks_.requeueUnfinished();
    updateProgress();
    const bool paused = pool_.signals().pausedAt(qv::platform::tickCount());
    if (!paused && signals.oneStream.load()) {
      // One stream for all that is missing, once no ranged request runs any more: a whole
      // body is never written at a range's offset, and no two writers share a range.
      if (!pool_.hasBusy() && pool_.hasIdle() && tasks_.hasWaiting()) {
        const int64_t written = tasks_.sumWritten();
        if (streamFrom_ >= 0) fruitlessStreams_ = written > streamFrom_ ? 0 : fruitlessStreams_ + 1;
        if (fruitlessStreams_ >= kFruitlessStreams) {
          LOG(INFO) << " [Error]: " << "the server's answers end before the end of the file (" << written << " of "
                    << tasks_.ContentLength << " bytes)";
          state = STATE_STOPPING;
          return;
        }
        streamFrom_ = written;
        pool_.nextIdle()->setSource(pickSource(nullptr));  // the first address: it defines the file
        pool_.assignToIdle(tasks_.takeAllWaiting());
      }
    } else if (!paused) {
      // A worker asks for a run of tasks that follow each other in one request (a request per
      // task costs a round trip each): an equal share of the bytes that wait. Workers that run out of
      // work then take over the far half of the largest range still being fetched, so that
      // all finish together instead of waiting for the slowest.
      watchSources();
      while (tasks_.hasWaiting() && pool_.hasIdle() && pool_.workingCount() < connectionSlots()) {
        pool_.nextIdle()->setSource(pickSource(nullptr));
        const int64_t free = static_cast<int64_t>(
            std::max<size_t>(std::min(pool_.freeCount(), connectionSlots() - pool_.workingCount()), 1));
        pool_.assignToIdle(tasks_.takeNextShare((tasks_.waitingBytes() + free - 1) / free));
      }
      while (!tasks_.hasWaiting() && pool_.hasIdle() && pool_.workingCount() < connectionSlots() &&
             shareLargestRange()) {
      }
      connectionPeak_ = std::max<int>(connectionPeak_.load(), static_cast<int>(pool_.workingCount()));
      adaptConnections();
    }
    // Nothing running and nothing held back: the next pass has work (or ends) at once.
    if (pool_.hasBusy() || paused) pool_.waitForWorker(kPassWaitMs);
  } else {
    state = STATE_STOPPING;
    LOG(INFO) << " Download will stop";
  }
}

bool CDownloader::startAgain() {
  TransferSignals& signals = pool_.signals();
  const http_headers::Validator before = signals.validator();
  const http_headers::Validator now = signals.otherVersion();
  // Once only: servers that keep answering with two versions (edges of a content-delivery
  // network during a roll-out) would otherwise fetch the file over and over.
  if (startedAgain_) {
    LOG(INFO) << " [Error]: " << "the file on the server changed again (" << before.describe() << " before, "
              << now.describe() << " now)";
    changedAgain_ = true;
    return false;
  }
  startedAgain_ = true;
  LOG(INFO) << " The file on the server changed during the download: " << before.describe() << " before, "
            << now.describe() << " now; starting again from byte 0";
  // Every request ends first: no byte of either version is written while the tasks change.
  signals.abortAll();
  for (;;) {
    pool_.reclaim();
    tasks_.requeueUnfinished();
    if (!pool_.hasBusy()) break;
    pool_.waitForWorker(kPassWaitMs);
  }
  if (state.load() != STATE_RUNNING) return false;  // stopped meanwhile; the stop sequence saves
  signals.clearAbort();
  const errorcode r = tasks_.startAgain();
  contentLength_ = tasks_.ContentLength;
  taskCount_ = tasks_.TasksCount;
  signals.contentLength = tasks_.ContentLength;
  signals.setValidator(tasks_.prober().validator());
  signals.fileChanged = false;
  signals.rangeRefused = false;
  signals.rangesIgnored = false;
  signals.oneStream = false;
  streamFrom_ = -1;
  fruitlessStreams_ = 0;
  if (r != ERR_OK) {
    LOG(INFO) << " [Error]: " << "error to loadDownloadTask";
    setupFailure_ = tasks_.setupFailure() != DownloadFailure::None ? tasks_.setupFailure() : DownloadFailure::NoLength;
    initialized_ = false;  // nothing to save: the stored file stays as it was
    return false;
  }
  // The mirrors are checked again against the new version.
  for (const auto& w : pool_.workers()) w->setSource(nullptr);
  checkMirrors();
  // The new task file, which claims nothing, replaces the old one before the output is emptied:
  // a kill in between never leaves old claims over new bytes.
  save();
  if (!pool_.discardOutput()) {
    LOG(INFO) << " [Error]: " << "cannot empty " << localPath_;
    setupFailure_ = DownloadFailure::CannotOpenFile;
    return false;
  }
  updateProgress();
  return true;
}

bool CDownloader::shareLargestRange() {
  CThread* busy = pool_.busiest();
  if (!busy) return false;
  CThread* helper = pool_.nextIdle();
  // A worker that did well on its source stays there; the range it relieves may crawl on its.
  helper->setSource(pickSource(helper->source()));
  const bool fresh = helper->answersStarted() == 0 && std::find(probe_.begin(), probe_.end(), helper) != probe_.end();
  std::vector<DownloadTask*> tail = busy->cedeTail(
      [this](DownloadTask* task, int64_t at) { return tasks_.splitOff(task, at); }, *helper, fresh);
  if (tail.empty()) return false;
  pool_.assignToIdle(std::move(tail));
  return true;
}

void CDownloader::checkMirrors() {
  sources_.clear();
  sources_.push_back(std::make_unique<DownloadSource>(tasks_.remotePath(), tasks_.prober().validator(), false));
  for (const std::string& address : mirrorAddresses_) {
    RemoteProber prober(address, options_);
    prober.setSignals(&pool_.signals());
    const int64_t length = prober.probe();
    if (length != tasks_.ContentLength) {
      LOG(INFO) << " Mirror " << address << " left out: length " << length << ", the file has " << tasks_.ContentLength;
      continue;
    }
    if (http_headers::otherVersion(tasks_.prober().validator(), prober.validator())) {
      LOG(INFO) << " Mirror " << address << " left out: " << prober.validator().describe() << ", the file has "
                << tasks_.prober().validator().describe();
      continue;
    }
    LOG(INFO) << " Mirror " << address << " used beside " << tasks_.remotePath();
    sources_.push_back(std::make_unique<DownloadSource>(prober.address(), prober.validator(), true));
  }
  sourceBytesAtWatch_.assign(sources_.size(), 0);
  sourceSlowWatches_.assign(sources_.size(), 0);
  sourceRates_.assign(sources_.size(), -1);
  sourceCount_ = sources_.size();
}

DownloadSource* CDownloader::pickSource(DownloadSource* keep) const {
  if (sources_.size() < 2 || pool_.signals().oneStream.load()) return sources_.empty() ? nullptr : sources_[0].get();
  double fastest = 0;
  for (size_t i = 0; i < sources_.size(); ++i)
    if (!sources_[i]->dropped.load()) fastest = std::max(fastest, sourceRates_[i]);
  // A source not measured yet counts as good as the best.
  auto rateOf = [&](size_t i) { return sourceRates_[i] > 0 ? sourceRates_[i] : (fastest > 0 ? fastest : 1.0); };
  DownloadSource* best = nullptr;
  double least = 0;
  for (size_t i = 0; i < sources_.size(); ++i) {
    DownloadSource* s = sources_[i].get();
    if (s->dropped.load()) continue;
    if (s == keep && rateOf(i) * 2 >= fastest) return keep;
    int n = 0;
    for (const auto& w : pool_.workers())
      n += w->source() == s && w->getState() == CThread::STATE_RUN && !w->connectingAhead() ? 1 : 0;
    if (n >= connection_rule::kMaxPerHost) continue;
    // Connections in proportion to what each of them brings.
    const double load = (n + 1) / rateOf(i);
    if (!best || load < least) {
      best = s;
      least = load;
    }
  }
  return best ? best : sources_[0].get();
}

void CDownloader::watchSources() {
  if (sources_.size() < 2) return;
  size_t alive = 0;
  for (const auto& s : sources_) alive += s->dropped.load() ? 0 : 1;
  // Requests that keep failing: the source is gone, while another is left.
  for (const auto& s : sources_) {
    if (alive < 2 || s->dropped.load() || s->failuresInARow.load() < kSourceFailures) continue;
    if (s->drop()) {
      --alive;
      LOG(INFO) << " Source " << s->address << " given up: " << s->failuresInARow.load()
                << " requests in a row brought nothing";
    }
  }
  // Once a second: a source whose connections each bring less than a tenth of the best
  // source's, three times running, crawls; the others take its ranges.
  const uint32_t now = qv::platform::tickCount();
  if (sourceWatchTick_ == 0) sourceWatchTick_ = now;
  if (qv::platform::tickDiff(now, sourceWatchTick_) < kSourceWatchMs) return;
  sourceWatchTick_ = now;
  std::vector<double> perConnection(sources_.size(), -1);
  double best = 0;
  for (size_t i = 0; i < sources_.size(); ++i) {
    const int64_t bytes = sources_[i]->bytes.load();
    const int64_t gained = bytes - sourceBytesAtWatch_[i];
    sourceBytesAtWatch_[i] = bytes;
    int n = 0;
    for (const auto& w : pool_.workers())
      n += w->source() == sources_[i].get() && w->getState() == CThread::STATE_RUN && !w->connectingAhead() ? 1 : 0;
    if (sources_[i]->dropped.load()) continue;
    if (n == 0) {
      // Nothing of it runs now: its last request's pace stands for it.
      const double last = sources_[i]->lastSpeed.load();
      if (last > 0) sourceRates_[i] = last;
      continue;
    }
    perConnection[i] = static_cast<double>(gained) / n;
    sourceRates_[i] = perConnection[i];
  }
  // The best of what each source showed last: one whose ranges are all done sets the mark too.
  for (size_t i = 0; i < sources_.size(); ++i)
    if (!sources_[i]->dropped.load()) best = std::max(best, sourceRates_[i]);
  for (size_t i = 0; i < sources_.size(); ++i) {
    if (perConnection[i] < 0) continue;
    sourceSlowWatches_[i] = perConnection[i] * kSourceCrawl < best ? sourceSlowWatches_[i] + 1 : 0;
    if (alive >= 2 && sourceSlowWatches_[i] >= kSourceSlowWatches && sources_[i]->drop()) {
      --alive;
      LOG(INFO) << " Source " << sources_[i]->address << " given up: " << static_cast<int64_t>(perConnection[i])
                << " bytes/s a connection against " << static_cast<int64_t>(best);
    }
  }
}

size_t CDownloader::connectionSlots() const {
  return adaptive_ ? static_cast<size_t>(connections_.target()) : pool_.workerCount();
}

void CDownloader::adaptConnections() {
  if (!adaptive_) return;
  TransferSignals& signals = pool_.signals();
  ConnectionController::Observation o;
  o.now = qv::platform::tickCount();
  // Bytes as they arrive, written or still in a worker's batch: a slow connection writes its
  // batch only every half second, and the writes of connections that started together come
  // together.
  o.received = signals.received.load() + signals.held.load();
  o.busyAnswers = signals.busyAnswers.load();
  o.remaining = tasks_.ContentLength - tasks_.sumWritten();
  for (const auto& w : pool_.workers()) {
    if (std::find(probe_.begin(), probe_.end(), w.get()) != probe_.end()) continue;
    const int64_t us = w->minConnectUs();
    if (us >= 0 && (o.baseRttUs < 0 || us < o.baseRttUs)) o.baseRttUs = us;
  }
  std::vector<int64_t> handshakes;
  for (size_t i = 0; i < probe_.size(); ++i) {
    CThread* w = probe_[i];
    if (w->connectingAhead()) continue;
    ++o.probeConnected;
    const int64_t us = w->lastConnectUs();
    if (us >= 0) handshakes.push_back(us);
    if (i < probeAnswers_.size() && w->answersStarted() > probeAnswers_[i]) ++o.probeStarted;
  }
  // The middle one: a queue that fills and drains in waves delays some handshakes and not
  // others.
  if (!handshakes.empty()) {
    std::nth_element(handshakes.begin(), handshakes.begin() + handshakes.size() / 2, handshakes.end());
    o.probeRttUs = handshakes[handshakes.size() / 2];
  }
  const int before = connections_.target();
  const ConnectionController::Action action = connections_.update(o);
  switch (connections_.takeVerdict()) {
    case ConnectionController::Verdict::Kept:
      LOG(INFO) << " Connections: " << before << " raised the rate from " << static_cast<int64_t>(connections_.lastBefore())
                << " to " << static_cast<int64_t>(connections_.lastAfter()) << " bytes/s: kept";
      break;
    case ConnectionController::Verdict::GivenBack:
      LOG(INFO) << " Connections: " << before << " did not raise the rate (" << static_cast<int64_t>(connections_.lastBefore())
                << " then " << static_cast<int64_t>(connections_.lastAfter()) << " bytes/s): back to "
                << connections_.target();
      break;
    case ConnectionController::Verdict::QueueGrowing:
      LOG(INFO) << " Connections: the new ones' handshakes took " << o.probeRttUs << " us against " << o.baseRttUs
                << " us (" << o.probeConnected << " made): a queue fills, staying at " << connections_.target();
      break;
    case ConnectionController::Verdict::Busy:
      signals.busyRound.fetch_add(1);
      LOG(INFO) << " Connections: the server is busy (status 429 or 503): at most " << connections_.target()
                << " from now on";
      break;
    case ConnectionController::Verdict::None: break;
  }
  switch (action) {
    case ConnectionController::Action::Open: {
      probe_.clear();
      probeAnswers_.clear();
      const size_t limit = static_cast<size_t>(connections_.cap());
      for (int i = 0; i < connections_.probeSize(); ++i) {
        CThread* w = pool_.connectOneAhead(tasks_.remotePath(), limit);
        if (!w) break;
        probe_.push_back(w);
      }
      LOG(INFO) << " Connections: trying " << probe_.size() << " more beside " << connections_.target();
      break;
    }
    case ConnectionController::Action::Use:
      for (CThread* w : probe_) probeAnswers_.push_back(w->answersStarted());
      break;
    case ConnectionController::Action::Drop:
      probe_.clear();
      probeAnswers_.clear();
      break;
    case ConnectionController::Action::None: break;
  }
  connectionTarget_ = connections_.kept();
}

void CDownloader::stopSequence() {
  pool_.signals().abortAll();  // running requests end now; their bytes stay counted
  for (;;) {
    pool_.reclaim();
    tasks_.requeueUnfinished();
    updateProgress();
    if (!pool_.hasBusy()) break;
    pool_.waitForWorker(kPassWaitMs);
  }
  if (!tasks_.allDone()) {
    LOG(INFO) << " Stopping Download," << "Mission Failed";
    saveIfChanged();
  }
  pool_.stopIdle();
  updateProgress();
  LOG(INFO) << " Stopping Download," << "Update DownloadInfo";
  if (sources_.size() > 1) {
    for (size_t i = 0; i < sources_.size(); ++i)
      LOG(INFO) << " Source " << i + 1 << ": " << sources_[i]->address << ": " << sources_[i]->bytes.load() << " bytes"
                << (sources_[i]->dropped.load() ? " (given up)" : "");
  }
  if (tasks_.allDone() && !options_.keepTaskFileWhenComplete) {
    // Nothing is left to resume, so nothing needs claiming, and the stop does not wait for
    // the disk to hold the last bytes. Should the removal fail, the file claims only bytes
    // an earlier save saw on the disk.
    if (tasks_.removeTaskInfo()) LOG(INFO) << " The download is complete: " << taskInfoPath_ << " removed";
    else LOG(INFO) << " [Error]: " << "cannot remove " << taskInfoPath_;
  } else {
    saveIfChanged();
  }
  LOG(INFO) << " Download Stopped\xa3\xa1";
}

void CDownloader::saveIfChanged() {
  if (tasks_.sumWritten() != lastSavedWritten_ || tasks_.doneCount() != lastSavedDone_) save();
}

void CDownloader::save() {
  if (!initialized_) return;
  // Read before the positions are: a byte written meanwhile makes the next check save again.
  const int64_t written = tasks_.sumWritten();
  const int done = tasks_.doneCount();
  // The file claims only bytes on the disk itself: the positions are read, the output is
  // flushed, and only then is the file written (a power cut loses no claimed byte).
  uint32_t flushError = 0;
  const bool saved = tasks_.saveTaskInfo([&] {
    flushError = pool_.flushOutput();
    return flushError == 0;
  });
  if (flushError != 0) {
    LOG(INFO) << " [Error]: " << "cannot flush " << localPath_ << ": error " << flushError << " ("
              << qv::platform::systemErrorText(flushError) << ")";
    pool_.signals().failWrite(flushError);
  } else if (!saved) {
    LOG(INFO) << " [Error]: " << "cannot write " << taskInfoPath_;
  }
  lastSaveTick_ = qv::platform::tickCount();
  lastSavedBytes_ = progress.downloadedBytes.load();
  lastSavedDone_ = done;
  lastSavedWritten_ = saved ? written : -1;  // a file not written is tried again
}

void CDownloader::updateProgress() {
  const uint32_t tick = qv::platform::tickCount();
  const int64_t bytes = tasks_.sumDownloaded();
  const uint32_t last = progress.sampleTick.load();
  if (tick == last) return;
  // Written first, held second: a batch leaves the held count before its bytes count as
  // written, so no byte is counted twice (at worst once not at all, until the next sample).
  const int64_t written = tasks_.sumWritten();
  const int64_t arrived = written + pool_.signals().held.load();
  const int64_t elapsed = tasks_.addDownloadTime(qv::platform::tickDiff(tick, last));
  double percent = 0.0;
  if (tasks_.ContentLength > 0)
    percent = std::floor(static_cast<double>(bytes) / static_cast<double>(tasks_.ContentLength) * 10000.0) / 100.0;
  progress.elapsedMs = elapsed;
  progress.percent = percent;
  progress.requestTimes = tasks_.sumRequestTimes();
  progress.receivedBytes = pool_.signals().received.load();
  progress.failedRequests = pool_.signals().failedRequests.load();
  pieceCount_ = static_cast<int>(tasks_.pieces().size());
  progress.arrivedBytes = std::min(arrived, tasks_.ContentLength);
  progress.downloadedBytes = bytes;
  progress.sampleTick = tick;
}

int64_t CDownloader::averageSpeed() const {
  const int64_t elapsed = progress.elapsedMs.load();
  if (elapsed == 0) return 0;
  return progress.downloadedBytes.load() / elapsed * 1000;
}
