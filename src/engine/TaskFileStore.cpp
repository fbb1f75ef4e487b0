/*
 * Reads, checks and rewrites the task-information XML file beside a download. read walks the
 * root's children by element name, building the tasks and, from each Task's Piece children,
 * StoredPiece records that point at the task they sit in; unknown elements are skipped and missing
 * ones keep their defaults. check compares what was read with the probed length and with the
 * ranges TaskSlicer cuts. write prints the current tasks and their pieces into memory, writes that
 * text to a temporary file, syncs it and moves it over the real file.
 */
#include "engine/TaskFileStore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <tinyxml2.h>

#include "engine/TaskSlicer.h"
#include "platform/File.h"

namespace {

// An element with no text or no readable number gives 0, the same as an absent field.
int64_t childInt64(const tinyxml2::XMLElement* e) {
  int64_t v = 0;
  return e->QueryInt64Text(&v) == tinyxml2::XML_SUCCESS ? v : 0;
}

int32_t childInt(const tinyxml2::XMLElement* e) {
  int v = 0;
  return e->QueryIntText(&v) == tinyxml2::XML_SUCCESS ? v : 0;
}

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

// Fields missing from a Piece stay -1, so they can be told apart from offset 0. The task pointer
// is the one being built in read; moving its unique_ptr into Contents::tasks later keeps that
// object, so the pointer stays valid.
TaskFileStore::StoredPiece readPiece(DownloadTask* task, const tinyxml2::XMLElement* e) {
  TaskFileStore::StoredPiece p{task, -1, -1, -1};
  for (const auto* f = e->FirstChildElement(); f; f = f->NextSiblingElement()) {
    if (std::strcmp(f->Name(), "StartPos") == 0) p.start = childInt64(f);
    else if (std::strcmp(f->Name(), "EndPos") == 0) p.last = childInt64(f);
    else if (std::strcmp(f->Name(), "DownloadedPos") == 0) p.pos = childInt64(f);
  }
  return p;
}

// The parts other workers fetch, each with how far it is in the file, so that a resumed
// download fetches only what is missing. Readers that do not know them fetch the task from
// its own position on.
void printPieces(tinyxml2::XMLPrinter& printer, const DownloadTask* task,
                 const std::vector<std::unique_ptr<DownloadTask>>& pieces) {
  // Only the pieces whose root() is this task are kept, sorted by StartPos so the file lists them
  // in file order.
  std::vector<const DownloadTask*> mine;
  for (const auto& p : pieces)
    if (p->root() == task) mine.push_back(p.get());
  std::sort(mine.begin(), mine.end(), [](const DownloadTask* a, const DownloadTask* b) { return a->StartPos < b->StartPos; });
  for (const DownloadTask* p : mine) {
    const int64_t last = p->ownLast();
    printer.OpenElement("Piece");
    printChild(printer, "StartPos", p->StartPos);
    printChild(printer, "EndPos", last);
    // A piece whose own part is written is stored as written to one past its last byte: last
    // 2097151 is stored as 2097152.
    printChild(printer, "DownloadedPos", p->ownPartWritten() ? last + 1 : p->DownloadedPos.load());
    printer.CloseElement();
  }
}

// Puts the numbers into error as text and returns code, so each refusal in check takes one line.
errorcode refuse(TaskFileError* error, errorcode code, std::string field, int64_t expected, int64_t found) {
  if (error) *error = TaskFileError{std::move(field), std::to_string(expected), std::to_string(found)};
  return code;
}

}  // namespace

// Only opens the file; nothing in it is read or checked.
bool TaskFileStore::present() const { return static_cast<bool>(qv::platform::StdioFile::open(path_, "rb")); }

// out is reset first, so a failed read never leaves values of an earlier one.
bool TaskFileStore::read(Contents* out, TaskFileError* error) const {
  *out = Contents();
  qv::platform::StdioFile in = qv::platform::StdioFile::open(path_, "rb");
  if (!in) {
    if (error) *error = TaskFileError{"TaskInfo", "a readable file", "none"};
    return false;
  }
  tinyxml2::XMLDocument doc;
  // Parses from the file already opened above.
  const tinyxml2::XMLError parsed = doc.LoadFile(in.get());
  if (parsed != tinyxml2::XML_SUCCESS) {
    if (error) *error = TaskFileError{"TaskInfo", "an XML document", tinyxml2::XMLDocument::ErrorIDToName(parsed)};
    return false;
  }
  const tinyxml2::XMLElement* root = doc.RootElement();
  if (!root) {
    if (error) *error = TaskFileError{"TaskInfo", "a root element", "none"};
    return false;
  }
  // When an element such as TasksCount appears twice, the later one wins; every Task element adds
  // a task.
  for (const auto* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
    const char* name = e->Name();
    if (std::strcmp(name, "TasksCount") == 0) {
      out->tasksCount = childInt(e);
    } else if (std::strcmp(name, "ContentLength") == 0) {
      out->contentLength = childInt64(e);
    } else if (std::strcmp(name, "DownloadTime") == 0) {
      out->downloadTime = childInt64(e);
    } else if (std::strcmp(name, "ETag") == 0) {
      // GetText is null for an empty element, which is kept as an empty string.
      out->validator.etag = e->GetText() ? e->GetText() : "";
    } else if (std::strcmp(name, "LastModified") == 0) {
      out->validator.lastModified = e->GetText() ? e->GetText() : "";
    } else if (std::strcmp(name, "Task") == 0) {
      // Fields the element lacks keep the task's default values.
      auto task = std::make_unique<DownloadTask>();
      for (const auto* f = e->FirstChildElement(); f; f = f->NextSiblingElement()) {
        const char* field = f->Name();
        if (std::strcmp(field, "StartPos") == 0) task->StartPos = childInt64(f);
        else if (std::strcmp(field, "EndPos") == 0) task->EndPos = childInt64(f);
        else if (std::strcmp(field, "DownloadedPos") == 0) task->DownloadedPos = childInt64(f);
        else if (std::strcmp(field, "LocalPath") == 0) task->LocalPath = f->GetText() ? f->GetText() : "";
        else if (std::strcmp(field, "TaskStatus") == 0) task->TaskStatus = childInt(f);
        else if (std::strcmp(field, "TaskId") == 0) task->TaskId = childInt(f);
        else if (std::strcmp(field, "Piece") == 0) out->pieces.push_back(readPiece(task.get(), f));
        // RemotePath: every range is fetched from the address the probe ends at, whatever
        // the file says. RequestTimes counts this run's requests only.
      }
      out->tasks.push_back(std::move(task));
    }
  }
  return true;
}

errorcode TaskFileStore::check(int tasksCount, int64_t contentLength,
                               const std::vector<std::unique_ptr<DownloadTask>>& tasks, int64_t probed,
                               TaskFileError* error) {
  // The length is compared first, so a changed remote file is reported as that rather than as
  // tasks that no longer fit: probed 1048577 against stored 1048576 gives
  // ERR_CONTENT_LENGTH_CHANGED, expected 1048577, found 1048576.
  if (probed != contentLength) return refuse(error, ERR_CONTENT_LENGTH_CHANGED, "ContentLength", probed, contentLength);
  if (tasksCount != static_cast<int>(tasks.size()))
    return refuse(error, ERR_TASKINFO_MISMATCH, "TasksCount", static_cast<int64_t>(tasks.size()), tasksCount);
  if (tasks.empty()) {
    if (error) *error = TaskFileError{"Task", "at least one", "none"};
    return ERR_TASKINFO_MISMATCH;
  }
  // The start each next task must have: the tasks, in file order, must follow each other from 0
  // with no gap or overlap.
  int64_t expected = 0;
  for (const auto& t : tasks) {
    const std::string name = "Task " + std::to_string(t->TaskId) + " ";
    if (t->StartPos != expected) return refuse(error, ERR_TASKINFO_MISMATCH, name + "StartPos", expected, t->StartPos);
    // The TaskId must match where TaskSlicer puts it: a task at 2097152 must be 3 (2097152 /
    // 1048576 + 1).
    if (t->StartPos != TaskSlicer::startOf(t->TaskId))
      return refuse(error, ERR_TASKINFO_MISMATCH, "Task at " + std::to_string(t->StartPos) + " TaskId",
                    t->StartPos / TaskSlicer::kSegmentSize + 1, t->TaskId);
    // Bounded by the probed length before the sum, so a huge stored number cannot overflow it.
    if (t->EndPos < t->StartPos || t->EndPos > contentLength) {
      if (error)
        *error = TaskFileError{name + "EndPos",
                               "from " + std::to_string(t->StartPos) + " to " + std::to_string(contentLength),
                               std::to_string(t->EndPos)};
      return ERR_TASKINFO_MISMATCH;
    }
    expected = t->EndPos + 1;
  }
  // The last task's EndPos is the length itself, so the tiling must end at contentLength + 1: for
  // 3145728 bytes in three tasks the last one ends at 3145728.
  if (expected != contentLength + 1)
    return refuse(error, ERR_TASKINFO_MISMATCH, "Task " + std::to_string(tasks.back()->TaskId) + " EndPos",
                  contentLength, expected - 1);
  // On success error is cleared, so a caller never sees a refusal left by an earlier check.
  if (error) *error = TaskFileError();
  return ERR_OK;
}

bool TaskFileStore::write(int tasksCount, int64_t contentLength, int64_t downloadTime,
                          const http_headers::Validator& validator,
                          const std::vector<std::unique_ptr<DownloadTask>>& tasks,
                          const std::vector<std::unique_ptr<DownloadTask>>& pieces,
                          const std::function<bool()>& beforeCommit) const {
  // Printed straight from the tasks, without building a document first, and written at once:
  // the file is written several times a second while a fast download runs. The printer's
  // layout is the one a document would have.
  tinyxml2::XMLPrinter printer(nullptr, false);
  printer.OpenElement("TaskInfo");
  printChild(printer, "TasksCount", tasksCount);
  printChild(printer, "ContentLength", contentLength);
  printChild(printer, "DownloadTime", downloadTime);
  // Written only when the server gave them: a file without them resumes only a download
  // whose server gives none either.
  if (!validator.etag.empty()) printChild(printer, "ETag", validator.etag.c_str());
  if (!validator.lastModified.empty()) printChild(printer, "LastModified", validator.lastModified.c_str());
  for (const auto& t : tasks) {
    printer.OpenElement("Task");
    printChild(printer, "StartPos", t->StartPos);
    printChild(printer, "EndPos", t->EndPos);
    printChild(printer, "DownloadedPos", t->DownloadedPos.load());
    // Written, though read ignores it.
    printChild(printer, "RemotePath", t->RemotePath.str().c_str());
    printChild(printer, "LocalPath", t->LocalPath.c_str());
    printChild(printer, "TaskStatus", t->TaskStatus.load());
    printChild(printer, "TaskId", t->TaskId);
    printChild(printer, "RequestTimes", t->RequestTimes.load());
    // A done task needs no pieces.
    if (t->TaskStatus.load() != TASK_DONE) printPieces(printer, t.get(), pieces);
    printer.CloseElement();
  }
  printer.CloseElement();
  // CStrSize counts the terminating zero, which is not written.
  const size_t size = static_cast<size_t>(printer.CStrSize() - 1);
  // The hook runs only once the text is ready; when it refuses, neither the temporary file nor the
  // old file is touched.
  if (beforeCommit && !beforeCommit()) return false;
  // A kill or crash while writing must not leave a half-written file behind, nor a power cut
  // a renamed one whose bytes never reached the disk.
  const std::string temp = path_ + ".tmp";
  {
    // The inner scope closes the temporary file before it replaces the old one; any failed write,
    // sync or close removes it and leaves the old file as it was.
    qv::platform::StdioFile out = qv::platform::StdioFile::open(temp, "wb");
    if (!out) return false;
    const bool printed = std::fwrite(printer.CStr(), 1, size, out.get()) == size && out.sync();
    if (!out.close() || !printed) {
      qv::platform::removeFile(temp);
      return false;
    }
  }
  // When the move fails, the old file stays and the temporary one is removed.
  if (!qv::platform::replaceFile(temp, path_)) {
    qv::platform::removeFile(temp);
    return false;
  }
  // Makes the move itself durable; its result does not change what write returns.
  qv::platform::syncFolderOf(path_);
  return true;
}

bool TaskFileStore::remove() const {
  // A leftover temporary file is removed first; only the main file decides the result.
  qv::platform::removeFile(path_ + ".tmp");
  if (!qv::platform::removeFile(path_)) return false;
  qv::platform::syncFolderOf(path_);
  return true;
}
