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

void CDownloadTaskManager::loadTaskInfo() {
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
    }
    // Every range is fetched from the address the probe ended at.
    t->RemotePath = remotePath_;
    t->LocalPath = localPath_;
  }
  // Lists again from the repaired states: done tasks dispatched, all others waiting.
  std::vector<std::unique_ptr<DownloadTask>> all;
  all.swap(tasks_);
  waiting_.clear();
  dispatched_.clear();
  for (auto& t : all) addTask(std::move(t));
  handOutFromFileStart();
  return ERR_OK;
}

void CDownloadTaskManager::markFileEnd() {
  for (auto& t : tasks_) t->endsFile = t->EndPos == ContentLength;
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

int CDownloadTaskManager::sumRequestTimes() const {
  int sum = 0;
  for (const auto& t : tasks_) sum += t->RequestTimes.load();
  return sum;
}

int64_t CDownloadTaskManager::addDownloadTime(int64_t milliseconds) {
  DownloadTime += milliseconds;
  return DownloadTime;
}
