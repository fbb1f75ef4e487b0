// The task-information file beside a download: reads it, writes it, and says whether what it
// holds fits the file the server has now. Every refusal names the field, the value expected
// and the value found.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/CLibcurlTool.h"
#include "engine/DownloadTask.h"
#include "engine/HttpHeaders.h"

// Why a stored task file is not used: "ContentLength: expected 1048577, found 1048576".
struct TaskFileError {
  std::string field;
  std::string expected;
  std::string found;
  bool empty() const { return field.empty(); }
  std::string message() const { return field + ": expected " + expected + ", found " + found; }
};

class TaskFileStore {
 public:
  // A piece read from the file: the part [start, last] of a task, written up to pos.
  struct StoredPiece {
    DownloadTask* task;
    int64_t start, last, pos;
  };
  // What a file holds; a field missing from it stays 0 (or empty).
  struct Contents {
    int tasksCount = 0;
    int64_t contentLength = 0;
    int64_t downloadTime = 0;
    // The version of the remote file the stored bytes are from; empty in files of older
    // versions, and for servers that give no validator.
    http_headers::Validator validator;
    std::vector<std::unique_ptr<DownloadTask>> tasks;  // in file order, without an address
    std::vector<StoredPiece> pieces;
  };

  explicit TaskFileStore(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }
  // True when the file opens for reading.
  bool present() const;
  // False when the file cannot be read or is no XML document with a root element.
  bool read(Contents* out, TaskFileError* error) const;
  // Whether stored tasks tile a file of probed bytes as TaskSlicer cuts it: ERR_OK,
  // ERR_CONTENT_LENGTH_CHANGED or ERR_TASKINFO_MISMATCH (error then says what differs).
  static errorcode check(int tasksCount, int64_t contentLength, const std::vector<std::unique_ptr<DownloadTask>>& tasks,
                         int64_t probed, TaskFileError* error);
  // Writes the file through a temporary file renamed over it; false when that failed. Tasks
  // not done carry the pieces other workers fetch of them. The new file is on disk before it
  // replaces the old one. beforeCommit, when given, runs once the text is made and before
  // anything is written (false: nothing is).
  bool write(int tasksCount, int64_t contentLength, int64_t downloadTime, const http_headers::Validator& validator,
             const std::vector<std::unique_ptr<DownloadTask>>& tasks,
             const std::vector<std::unique_ptr<DownloadTask>>& pieces,
             const std::function<bool()>& beforeCommit = nullptr) const;
  // Removes the file (and a temporary one a kill left); false when it is still there.
  bool remove() const;

 private:
  std::string path_;
};
