#include "engine/CDownloadTaskManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include <easylogging++.h>
#include <tinyxml2.h>

#include "engine/HttpHeaders.h"
#include "platform/File.h"

namespace {

int64_t childInt64(const tinyxml2::XMLElement* e) {
  int64_t v = 0;
  return e->QueryInt64Text(&v) == tinyxml2::XML_SUCCESS ? v : 0;
}

int32_t childInt(const tinyxml2::XMLElement* e) {
  int v = 0;
  return e->QueryIntText(&v) == tinyxml2::XML_SUCCESS ? v : 0;
}

std::string childText(const tinyxml2::XMLElement* e) { return e->GetText() ? e->GetText() : ""; }

void printChild(tinyxml2::XMLPrinter& printer, const char* name, int64_t value) {
  printer.OpenElement(name);
  printer.PushText(value);
  printer.CloseElement();
}

void printChild(tinyxml2::XMLPrinter& printer, const char* name, const char* text) {
  printer.OpenElement(name);
  printer.PushText(text);
  printer.CloseElement();
}

}  // namespace

CDownloadTaskManager::CDownloadTaskManager(std::string remotePath, std::string localPath, std::string taskInfoPath,
                                           TransferOptions options)
    : taskInfoPath_(std::move(taskInfoPath)),
      remotePath_(std::move(remotePath)),
      localPath_(std::move(localPath)),
      options_(std::move(options)) {}

int64_t CDownloadTaskManager::failProbe(DownloadFailure why) {
  failure_ = why;
  probed_ = 0;
  return 0;
}

int64_t CDownloadTaskManager::getContentLength() {
  failure_ = DownloadFailure::None;
  CLibcurlTool tool(options_, signals_);
  ProbeAnswer answer;
  for (int redirects = 0;; ++redirects) {
    CURLcode rc = tool.probe(remotePath_, false, &answer);
    if (rc == CURLE_OK && (answer.status == 405 || answer.status == 501)) {
      LOG(INFO) << " HEAD refused with status " << answer.status << ", probing with a ranged GET";
      rc = tool.probe(remotePath_, true, &answer);
    }
    if (answer.headerTooLong) {
      LOG(INFO) << " [Error]: " << "Probe answer header beyond " << CLibcurlTool::kProbeHeaderLimit << " bytes";
      return failProbe(DownloadFailure::NoLength);
    }
    // A secure connection that failed is a reason of its own, not a missing length.
    if (rc != CURLE_OK)
      return failProbe(tool.tlsFailure() != DownloadFailure::None ? tool.tlsFailure() : DownloadFailure::NoLength);
    if (answer.status < 300 || answer.status > 399 || answer.redirect.empty()) break;
    if (redirects == kMaxRedirects) {
      LOG(INFO) << " [Error]: " << "Too many redirects";
      return failProbe(DownloadFailure::NoLength);
    }
    const std::string to = http_headers::scheme(answer.redirect);
    if (to != "http" && to != "https") {
      LOG(INFO) << " [Error]: " << "Bad redirect " << answer.redirect;
      return failProbe(DownloadFailure::NoLength);
    }
    // A secure address never hands the download over to a plain one.
    if (http_headers::scheme(remotePath_) == "https" && to == "http") {
      LOG(INFO) << " [Error]: " << "Redirect from https to http refused: " << answer.redirect;
      return failProbe(DownloadFailure::NoLength);
    }
    remotePath_ = answer.redirect;
  }
  // An error page's length is not the file's: taking it would send every worker after
  // ranges the server refuses, as fast as it refuses them.
  if (answer.status < 200 || answer.status > 299) {
    LOG(INFO) << " [Error]: " << "Probe answered status " << answer.status;
    return failProbe(DownloadFailure::ErrorStatus);
  }
  int64_t length = answer.rangeTotal >= 0 ? answer.rangeTotal : answer.length;
  if (length == 0) {
    // Said plainly: an empty file is no download, and no missing length either.
    LOG(INFO) << " Get Contentlength = 0";
    LOG(INFO) << " [Error]: " << "The file on the server is empty";
    return failProbe(DownloadFailure::EmptyFile);
  }
  if (length < 0) length = 0;
  LOG(INFO) << " Get Contentlength = " << length;
  if (length > options_.maxContentLength) {
    LOG(INFO) << " [Error]: " << "Content length " << length << " beyond the bound " << options_.maxContentLength;
    return failProbe(DownloadFailure::NoLength);
  }
  if (length == 0) return failProbe(DownloadFailure::NoLength);
  probed_ = length;
  return length;
}

errorcode CDownloadTaskManager::generateDownloadTask() { return makeTasks(getContentLength()); }

errorcode CDownloadTaskManager::makeTasks(int64_t length) {
  if (length <= 0) {
    LOG(INFO) << " [Error]: " << "Get ContentLength Fail";
    if (failure_ == DownloadFailure::None) failure_ = DownloadFailure::NoLength;
    return ERR_GET_CONTENT_LENGTH;
  }
  ContentLength = length;
  generated_ = true;
  const int64_t count = length / kSegmentSize;
  TasksCount = static_cast<int>(count > 0 ? count : 1);
  for (int i = 1; i <= TasksCount; ++i) {
    auto task = std::make_unique<DownloadTask>();
    task->StartPos = (i - 1) * kSegmentSize;
    task->EndPos = i == TasksCount ? length : i * kSegmentSize - 1;
    task->DownloadedPos = task->StartPos;
    task->TaskStatus = TASK_NEW;
    task->RemotePath = remotePath_;
    task->LocalPath = localPath_;
    task->TaskId = i;
    task->RequestTimes = 0;
    task->endsFile = i == TasksCount;
    addTask(std::move(task));
  }
  handOutFromFileStart();
  return ERR_OK;
}

void CDownloadTaskManager::handOutFromFileStart() {
  // The stack's top is its back: the first range of the file goes out first, and each run of
  // tasks for one request grows forward from it.
  std::reverse(waiting_.begin(), waiting_.end());
}

errorcode CDownloadTaskManager::loadDownloadTask() {
  if (!qv::platform::StdioFile::open(taskInfoPath_, "rb")) return generateDownloadTask();
  loadTaskInfo();
  const errorcode check = checkTaskInfo();
  if (check == ERR_OK) {
    LOG(INFO) << " Load tasks from file success!";
    return ERR_OK;
  }
  if (check == ERR_GET_CONTENT_LENGTH) {
    // No answer this time is no reason to throw the stored download away.
    LOG(INFO) << " [Error]: " << "Get ContentLength Fail";
    clearTasks();
    return ERR_GET_CONTENT_LENGTH;
  }
  LOG(INFO) << " taskinfo file error";
  const int64_t length = probed_;
  resetTasks();
  return makeTasks(length);  // the length just probed; no second probe
}

namespace {
CDownloadTaskManager::StoredPiece readPiece(DownloadTask* task, const tinyxml2::XMLElement* e) {
  CDownloadTaskManager::StoredPiece p{task, -1, -1, -1};
  for (const auto* f = e->FirstChildElement(); f; f = f->NextSiblingElement()) {
    if (std::strcmp(f->Name(), "StartPos") == 0) p.start = childInt64(f);
    else if (std::strcmp(f->Name(), "EndPos") == 0) p.last = childInt64(f);
    else if (std::strcmp(f->Name(), "DownloadedPos") == 0) p.pos = childInt64(f);
  }
  return p;
}
}  // namespace

void CDownloadTaskManager::loadTaskInfo() {
  storedPieces_.clear();
  qv::platform::StdioFile in = qv::platform::StdioFile::open(taskInfoPath_, "rb");
  if (!in) return;
  tinyxml2::XMLDocument doc;
  if (doc.LoadFile(in.get()) != tinyxml2::XML_SUCCESS) return;
  const tinyxml2::XMLElement* root = doc.RootElement();
  if (!root) return;
  for (const auto* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
    const char* name = e->Name();
    if (std::strcmp(name, "TasksCount") == 0) {
      TasksCount = childInt(e);
    } else if (std::strcmp(name, "ContentLength") == 0) {
      ContentLength = childInt64(e);
    } else if (std::strcmp(name, "DownloadTime") == 0) {
      DownloadTime = childInt64(e);
    } else if (std::strcmp(name, "Task") == 0) {
      auto task = std::make_unique<DownloadTask>();
      for (const auto* f = e->FirstChildElement(); f; f = f->NextSiblingElement()) {
        const char* field = f->Name();
        if (std::strcmp(field, "StartPos") == 0) task->StartPos = childInt64(f);
        else if (std::strcmp(field, "EndPos") == 0) task->EndPos = childInt64(f);
        else if (std::strcmp(field, "DownloadedPos") == 0) task->DownloadedPos = childInt64(f);
        else if (std::strcmp(field, "RemotePath") == 0) task->RemotePath = childText(f);
        else if (std::strcmp(field, "LocalPath") == 0) task->LocalPath = childText(f);
        else if (std::strcmp(field, "TaskStatus") == 0) task->TaskStatus = childInt(f);
        else if (std::strcmp(field, "TaskId") == 0) task->TaskId = childInt(f);
        else if (std::strcmp(field, "Piece") == 0) storedPieces_.push_back(readPiece(task.get(), f));
        // RequestTimes counts this run's requests only.
      }
      addTask(std::move(task));
    }
  }
}

errorcode CDownloadTaskManager::checkTaskInfo() {
  const int64_t probed = getContentLength();
  if (probed == 0) return ERR_GET_CONTENT_LENGTH;
  if (probed != ContentLength) return ERR_CONTENT_LENGTH_CHANGED;
  if (TasksCount != static_cast<int>(tasks_.size())) return ERR_TASKINFO_MISMATCH;
  int64_t expected = 0;
  for (const auto& t : tasks_) {
    if (t->StartPos != (static_cast<int64_t>(t->TaskId) - 1) * kSegmentSize || t->StartPos != expected)
      return ERR_TASKINFO_MISMATCH;
    // Bounded by the probed length before the sum, so a huge stored number cannot overflow it.
    if (t->EndPos < t->StartPos || t->EndPos > ContentLength) return ERR_TASKINFO_MISMATCH;
    expected = t->EndPos + 1;
  }
  if (tasks_.empty() || expected != ContentLength + 1) return ERR_TASKINFO_MISMATCH;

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
    t->RemotePath = remotePath_;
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

void CDownloadTaskManager::printPieces(tinyxml2::XMLPrinter& printer, const DownloadTask* task) const {
  // The parts other workers fetch, each with how far it is in the file, so that a resumed
  // download fetches only what is missing. Readers that do not know them fetch the task from
  // its own position on.
  std::vector<const DownloadTask*> mine;
  for (const auto& p : pieces_)
    if (p->root() == task) mine.push_back(p.get());
  std::sort(mine.begin(), mine.end(), [](const DownloadTask* a, const DownloadTask* b) { return a->StartPos < b->StartPos; });
  for (const DownloadTask* p : mine) {
    const int64_t last = p->ownLast();
    printer.OpenElement("Piece");
    printChild(printer, "StartPos", p->StartPos);
    printChild(printer, "EndPos", last);
    printChild(printer, "DownloadedPos", p->ownPartWritten() ? last + 1 : p->DownloadedPos.load());
    printer.CloseElement();
  }
}

bool CDownloadTaskManager::saveTaskInfo() {
  // Printed straight from the tasks, without building a document first, and written at once:
  // the file is written several times a second while a fast download runs. The printer's
  // layout is the one a document would have.
  tinyxml2::XMLPrinter printer(nullptr, false);
  printer.OpenElement("TaskInfo");
  printChild(printer, "TasksCount", TasksCount);
  printChild(printer, "ContentLength", ContentLength);
  printChild(printer, "DownloadTime", DownloadTime);
  for (const auto& t : tasks_) {
    printer.OpenElement("Task");
    printChild(printer, "StartPos", t->StartPos);
    printChild(printer, "EndPos", t->EndPos);
    printChild(printer, "DownloadedPos", t->DownloadedPos.load());
    printChild(printer, "RemotePath", t->RemotePath.c_str());
    printChild(printer, "LocalPath", t->LocalPath.c_str());
    printChild(printer, "TaskStatus", t->TaskStatus.load());
    printChild(printer, "TaskId", t->TaskId);
    printChild(printer, "RequestTimes", t->RequestTimes.load());
    if (t->TaskStatus.load() != TASK_DONE) printPieces(printer, t.get());
    printer.CloseElement();
  }
  printer.CloseElement();
  const size_t size = static_cast<size_t>(printer.CStrSize() - 1);
  // A kill or crash while writing must not leave a half-written file behind.
  const std::string temp = taskInfoPath_ + ".tmp";
  {
    qv::platform::StdioFile out = qv::platform::StdioFile::open(temp, "wb");
    if (!out) return false;
    const bool printed = std::fwrite(printer.CStr(), 1, size, out.get()) == size;
    if (!out.close() || !printed) {
      qv::platform::removeFile(temp);
      return false;
    }
  }
  if (!qv::platform::replaceFile(temp, taskInfoPath_)) {
    qv::platform::removeFile(temp);
    return false;
  }
  return true;
}

void CDownloadTaskManager::resetTasks() {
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
