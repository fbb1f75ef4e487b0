// The lock around every seek-and-write into a download file. On Windows it is the named
// kernel mutex "mutex_for_downloadthread", shared by every download in every process;
// natively one lock shared by the whole process.
#pragma once

#include <memory>

namespace qv::platform {

class WriteLock {
 public:
  WriteLock();
  ~WriteLock();
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

  bool valid() const;
  void lock();
  void unlock();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::platform
