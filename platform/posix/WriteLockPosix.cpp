#include "platform/WriteLock.h"

#include <mutex>

namespace qv::platform {
namespace {
// One lock for every download of the process, as the named mutex is on Windows.
std::mutex& processWriteMutex() {
  static std::mutex m;
  return m;
}
}  // namespace

struct WriteLock::Impl {};

WriteLock::WriteLock() = default;
WriteLock::~WriteLock() = default;
bool WriteLock::valid() const { return true; }
void WriteLock::lock() { processWriteMutex().lock(); }
void WriteLock::unlock() { processWriteMutex().unlock(); }

}  // namespace qv::platform
