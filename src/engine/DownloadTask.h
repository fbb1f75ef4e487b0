// One byte range of a download. The field names are those of the task-information file.
#pragma once

#include <atomic>
#include <cstdint>
#include <ostream>
#include <string>

// The address a range is fetched from. A download has one address, owned by its prober (the
// final one after redirects); every task refers to it, so no task can hold an older one.
class AddressRef {
 public:
  AddressRef() = default;
  explicit AddressRef(const std::string* address) : address_(address) {}
  const std::string& str() const { return address_ ? *address_ : none(); }
  bool empty() const { return str().empty(); }

 private:
  static const std::string& none() {
    static const std::string empty;
    return empty;
  }
  const std::string* address_ = nullptr;
};

inline bool operator==(const AddressRef& a, const std::string& b) { return a.str() == b; }
inline bool operator!=(const AddressRef& a, const std::string& b) { return !(a == b); }
inline std::ostream& operator<<(std::ostream& out, const AddressRef& a) { return out << a.str(); }

enum TaskState : int32_t {
  TASK_NEW = 0,
  TASK_DONE = 1,
  TASK_TRIED = 2,    // a request for it ended; its next run decides whether it is complete
  TASK_RUNNING = 3,  // handed to a worker
};

struct DownloadTask {
  // Written by the worker that holds the task while the driver reads them.
  std::atomic<int32_t> TaskStatus{TASK_NEW};
  std::atomic<int64_t> DownloadedPos{0};  // next byte to fetch; EndPos once complete
  std::atomic<int32_t> RequestTimes{0};

  int32_t TaskId = 0;
  AddressRef RemotePath;
  std::string LocalPath;
  int64_t StartPos = 0;
  int64_t EndPos = 0;  // last byte; for the task at the end of the file, the content length

  // The task at the end of the file: its EndPos is one past the last byte.
  bool endsFile = false;

  // Offset of the last byte the range really holds.
  int64_t lastByte() const { return endsFile ? EndPos - 1 : EndPos; }

  // In memory only. An idle worker may take over the far end of a range still being fetched:
  // the range then keeps its own part up to fetchLast, and the far end becomes a piece (a task
  // of its own, never stored) whose parent is the range. A range is done once its own part and
  // every piece are written.
  DownloadTask* parent = nullptr;
  std::atomic<int64_t> fetchLast{-1};  // -1: the whole range is its own part
  std::atomic<int32_t> openParts{1};   // its own part plus the pieces not yet written

  int64_t ownLast() const {
    const int64_t f = fetchLast.load();
    return f < 0 ? lastByte() : f;
  }
  // Its own part is in the file (the range may still wait for its pieces).
  bool ownPartWritten() const {
    const int64_t pos = DownloadedPos.load();
    return TaskStatus.load() == TASK_DONE || pos == EndPos || (fetchLast.load() >= 0 && pos > fetchLast.load());
  }
  // The stored range a piece belongs to; the range itself for a stored one.
  DownloadTask* root() {
    DownloadTask* t = this;
    while (t->parent) t = t->parent;
    return t;
  }
};
