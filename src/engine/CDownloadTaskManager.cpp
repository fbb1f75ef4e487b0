#include "engine/CDownloadTaskManager.h"

#include <algorithm>
#include <memory>

#include <easylogging++.h>

CDownloadTaskManager::CDownloadTaskManager(std::string remotePath, std::string localPath, std::string taskInfoPath,
                                           TransferOptions options)
    : prober_(std::move(remotePath), std::move(options)),
      store_(std::move(taskInfoPath)),
      localPath_(std::move(localPath)) {}

int64_t CDownloadTaskManager::getContentLength() {
  failure_ = DownloadFailure::None;
  return prober_.probe();
}

errorcode CDownloadTaskManager::generateDownloadTask() { return makeTasks(getContentLength()); }

errorcode CDownloadTaskManager::makeTasks(int64_t length) {
  if (length <= 0) {
    LOG(INFO) << " [Error]: " << "Get ContentLength Fail";
    if (prober_.failure() == DownloadFailure::None) failure_ = DownloadFailure::NoLength;
    return ERR_GET_CONTENT_LENGTH;
  }
  ContentLength = length;
  generated_ = true;
  std::vector<std::unique_ptr<DownloadTask>> sliced =
      TaskSlicer::slice(length, AddressRef(&prober_.address()), localPath_);
  TasksCount = static_cast<int>(sliced.size());
  for (auto& task : sliced) addTask(std::move(task));
  handOutFromFileStart();
  return ERR_OK;
}

void CDownloadTaskManager::handOutFromFileStart() {
  // The stack's top is its back: the first range of the file goes out first, and each run of
  // tasks for one request grows forward from it.
  std::reverse(waiting_.begin(), waiting_.end());
}

errorcode CDownloadTaskManager::loadDownloadTask() {
  fileError_ = TaskFileError();
  // One probe, before anything else: its final address is the one every request uses.
  const int64_t probed = getContentLength();
  if (!store_.present()) return makeTasks(probed);
  if (probed == 0) {
    // No answer this time is no reason to throw the stored download away.
    LOG(INFO) << " [Error]: " << "Get ContentLength Fail";
    clearTasks();
    return ERR_GET_CONTENT_LENGTH;
  }
  loadTaskInfo();
  if (resumeWith(probed) == ERR_OK) {
    LOG(INFO) << " Load tasks from file success!";
    return ERR_OK;
  }
  LOG(INFO) << " taskinfo file error";
  LOG(INFO) << " [Error]: " << "task file " << store_.path() << ": " << fileError_.message();
  resetTasks();
  return makeTasks(probed);  // the length just probed; no second probe
}

void CDownloadTaskManager::loadTaskInfo() {
  storedPieces_.clear();
  fileError_ = TaskFileError();
  TaskFileStore::Contents stored;
  if (!store_.read(&stored, &fileError_)) return;
  TasksCount = stored.tasksCount;
  ContentLength = stored.contentLength;
  DownloadTime = stored.downloadTime;
  storedValidator_ = stored.validator;
  for (auto& task : stored.tasks) addTask(std::move(task));
  storedPieces_ = std::move(stored.pieces);
}

errorcode CDownloadTaskManager::checkTaskInfo() {
  const int64_t probed = getContentLength();
  if (probed == 0) return ERR_GET_CONTENT_LENGTH;
  return resumeWith(probed);
}

errorcode CDownloadTaskManager::resumeWith(int64_t probed) {
  // A file that could not be read has told why already.
  if (!fileError_.empty()) return ERR_TASKINFO_MISMATCH;
  const errorcode fits = TaskFileStore::check(TasksCount, ContentLength, tasks_, probed, &fileError_);
  if (fits != ERR_OK) return fits;
  // The same length is no proof of the same file: a new release at the same address often has
  // it. The stored bytes are kept only for the version they came from.
  const http_headers::Validator& now = prober_.validator();
  if (!http_headers::sameVersion(storedValidator_, now)) {
    LOG(INFO) << " The file on the server changed: " << storedValidator_.describe() << " before, " << now.describe()
              << " now; fetched again from byte 0";
    const bool byEtag = !storedValidator_.etag.empty() || !now.etag.empty();
    auto text = [byEtag](const http_headers::Validator& v) {
      const std::string& value = byEtag ? v.etag : v.lastModified;
      return value.empty() ? std::string("none") : value;
    };
    fileError_ = TaskFileError{byEtag ? "ETag" : "LastModified", text(now), text(storedValidator_)};
    return ERR_TASKINFO_MISMATCH;
  }
  if (now.empty()) LOG(INFO) << " The resume could not be checked: the server gives neither ETag nor Last-Modified";

  markFileEnd();
  // A range whose stored position lies outside it, or that claims to be done without its
  // position at the end, is fetched again from its start; the transfer relies on
  // StartPos <= DownloadedPos <= EndPos.
  for (auto& t : tasks_) {
    const int64_t pos = t->DownloadedPos;
    const bool outside = pos < t->StartPos || pos > t->EndPos;
    const bool falseDone = t->TaskStatus == TASK_DONE && pos != t->EndPos;
    if (outside || falseDone) {
      LOG(INFO) << " Task " << t->TaskId << " repaired: DownloadedPos " << pos << " TaskStatus "
                << t->TaskStatus.load();
      t->DownloadedPos = t->StartPos;
      t->TaskStatus = TASK_NEW;
      // What a broken range says of its pieces is not believed either.
      storedPieces_.erase(std::remove_if(storedPieces_.begin(), storedPieces_.end(),
                                         [&](const StoredPiece& p) { return p.task == t.get(); }),
                          storedPieces_.end());
    }
    // Every range is fetched from the address the probe ended at.
    t->RemotePath = AddressRef(&prober_.address());
    t->LocalPath = localPath_;
  }
  restorePieces();
  relist();
  return ERR_OK;
}

void CDownloadTaskManager::restorePieces() {
  std::vector<StoredPiece> stored;
  stored.swap(storedPieces_);
  pieces_.clear();
  for (auto& t : tasks_) {
    std::vector<StoredPiece> mine;
    for (const StoredPiece& p : stored)
      if (p.task == t.get()) mine.push_back(p);
    if (mine.empty()) continue;
    std::sort(mine.begin(), mine.end(), [](const StoredPiece& a, const StoredPiece& b) { return a.start < b.start; });
    // The pieces tile the task from the first one's start to its last byte; the task's own
    // part lies before them.
    const int64_t pos = t->DownloadedPos;
    bool ok = t->TaskStatus != TASK_DONE && pos != t->EndPos && mine.front().start > t->StartPos &&
              pos <= mine.front().start;
    int64_t next = mine.front().start;
    for (const StoredPiece& p : mine) {
      ok = ok && p.start == next && p.last >= p.start && p.pos >= p.start && p.pos <= p.last + 1;
      next = p.last + 1;
    }
    ok = ok && next == t->lastByte() + 1;
    if (!ok) {
      LOG(INFO) << " Task " << t->TaskId << " pieces do not fit: fetched from " << pos << " on";
      continue;
    }
    t->fetchLast = mine.front().start - 1;
    const bool ownWritten = pos == mine.front().start;
    int open = ownWritten ? 0 : 1;
    for (const StoredPiece& p : mine) {
      auto piece = std::make_unique<DownloadTask>();
      piece->parent = t.get();
      piece->TaskId = t->TaskId;
      piece->RemotePath = t->RemotePath;
      piece->LocalPath = t->LocalPath;
      piece->StartPos = p.start;
      piece->EndPos = t->EndPos;
      piece->endsFile = t->endsFile;
      if (p.last != t->lastByte()) piece->fetchLast = p.last;
      if (p.pos == p.last + 1) {
        // In the file: kept so that the counts see its bytes, never fetched.
        piece->openParts = 0;
        piece->DownloadedPos = piece->EndPos;
        piece->TaskStatus = TASK_DONE;
      } else {
        // EndPos marks a complete range: a part whose last byte is missing stops before it.
        piece->DownloadedPos = p.pos == piece->EndPos ? piece->EndPos - 1 : p.pos;
        piece->TaskStatus = piece->DownloadedPos == p.start ? TASK_NEW : TASK_TRIED;
        ++open;
      }
      pieces_.push_back(std::move(piece));
    }
    t->openParts = open;
    if (open == 0) {
      t->DownloadedPos = t->EndPos;
      t->TaskStatus = TASK_DONE;
    } else if (ownWritten) {
      t->TaskStatus = TASK_RUNNING;  // waits for its pieces only
    }
  }
}

void CDownloadTaskManager::relist() {
  waiting_.clear();
  dispatched_.clear();
  auto place = [this](DownloadTask* t) {
    // Done, or only waiting for its pieces: nothing to hand out.
    const bool handOut = t->TaskStatus != TASK_DONE && !(t->fetchLast.load() >= 0 && t->ownPartWritten());
    (handOut ? waiting_ : dispatched_).push_back(t);
  };
  for (auto& t : tasks_) place(t.get());
  for (auto& p : pieces_) place(p.get());
  // The stack's top is its back: the first range of the file goes out first.
  std::stable_sort(waiting_.begin(), waiting_.end(),
                   [](const DownloadTask* a, const DownloadTask* b) { return a->StartPos > b->StartPos; });
}

void CDownloadTaskManager::forgetPast(DownloadTask* t, int64_t fileSize) {
  // The task's pieces go; the task is one range again, claiming what lies before fileSize.
  pieces_.erase(std::remove_if(pieces_.begin(), pieces_.end(),
                               [&](const std::unique_ptr<DownloadTask>& p) { return p->root() == t; }),
                pieces_.end());
  const int64_t pos = t->DownloadedPos;
  const int64_t claimed = (t->TaskStatus == TASK_DONE || pos == t->EndPos) ? t->lastByte() + 1 : pos;
  int64_t now = std::max(t->StartPos, std::min(claimed, fileSize));
  // EndPos marks a complete range: a range whose last byte is missing stops one before it.
  if (now == t->EndPos) now = t->EndPos - 1;
  LOG(INFO) << " Task " << t->TaskId << " claims bytes the file does not hold (it has " << fileSize
            << "): fetched again from " << now;
  t->fetchLast = -1;
  t->openParts = 1;
  t->DownloadedPos = now;
  t->TaskStatus = now == t->StartPos ? TASK_NEW : TASK_TRIED;
}

int CDownloadTaskManager::limitClaimsTo(int64_t fileSize) {
  if (fileSize < 0) fileSize = 0;
  auto claimedEnd = [](const DownloadTask* t) {
    const int64_t pos = t->DownloadedPos;
    if (t->TaskStatus == TASK_DONE || pos == t->EndPos) return (t->parent ? t->ownLast() : t->lastByte()) + 1;
    return t->ownPartWritten() ? t->ownLast() + 1 : pos;
  };
  // A range that claims bytes claims [StartPos, end): past fileSize, the file lacks some.
  auto beyond = [&](const DownloadTask* t) {
    const int64_t end = claimedEnd(t);
    return end > t->StartPos && end > fileSize;
  };
  std::vector<DownloadTask*> reset;
  for (auto& t : tasks_)
    if (beyond(t.get())) reset.push_back(t.get());
  for (auto& p : pieces_)
    if (beyond(p.get()) && std::find(reset.begin(), reset.end(), p->root()) == reset.end()) reset.push_back(p->root());
  for (DownloadTask* t : reset) forgetPast(t, fileSize);
  if (!reset.empty()) relist();
  return static_cast<int>(reset.size());
}

bool CDownloadTaskManager::everyRangeWritten() const {
  if (tasks_.empty()) return false;
  return std::all_of(tasks_.begin(), tasks_.end(), [](const std::unique_ptr<DownloadTask>& t) {
    return t->TaskStatus.load() == TASK_DONE && t->DownloadedPos.load() == t->EndPos;
  });
}

void CDownloadTaskManager::markFileEnd() {
  for (auto& t : tasks_) t->endsFile = t->EndPos == ContentLength;
}

bool CDownloadTaskManager::saveTaskInfo(const std::function<bool()>& makeDurable) {
  return store_.write(TasksCount, ContentLength, DownloadTime, prober_.validator(), tasks_, pieces_, makeDurable);
}

errorcode CDownloadTaskManager::startAgain() {
  resetTasks();
  return makeTasks(getContentLength());
}

void CDownloadTaskManager::resetTasks() {
  storedValidator_ = http_headers::Validator();
  storedPieces_.clear();
  clearTasks();
  ContentLength = 0;
  DownloadTime = 0;
}

int64_t CDownloadTaskManager::sumDownloaded() const {
  int64_t sum = 0;
  for (const auto& t : tasks_) sum += t->DownloadedPos.load() - t->StartPos + 1;
  // Bytes of pieces count until their range is done (its position then covers them).
  for (const auto& p : pieces_) {
    if (p->root()->TaskStatus.load() == TASK_DONE) continue;
    sum += p->ownPartWritten() ? p->ownLast() + 1 - p->StartPos : p->DownloadedPos.load() - p->StartPos;
  }
  return sum;
}

int64_t CDownloadTaskManager::sumWritten() const {
  int64_t sum = 0;
  for (const auto& t : tasks_) {
    const int64_t pos = t->DownloadedPos.load();
    sum += (t->TaskStatus.load() == TASK_DONE || pos == t->EndPos) ? t->lastByte() + 1 - t->StartPos : pos - t->StartPos;
  }
  for (const auto& p : pieces_) {
    if (p->root()->TaskStatus.load() == TASK_DONE) continue;
    sum += p->ownPartWritten() ? p->ownLast() + 1 - p->StartPos : p->DownloadedPos.load() - p->StartPos;
  }
  return sum;
}

int CDownloadTaskManager::sumRequestTimes() const {
  int sum = 0;
  for (const auto& t : tasks_) sum += t->RequestTimes.load();
  return sum;
}

int64_t CDownloadTaskManager::addDownloadTime(int64_t milliseconds) {
  DownloadTime += milliseconds;
  return DownloadTime;
}
