// The parts of the file seam that are the same everywhere.
#include "platform/File.h"

namespace qv::platform {

StdioFile& StdioFile::operator=(StdioFile&& o) noexcept {
  if (this != &o) {
    close();
    f_ = o.f_;
    o.f_ = nullptr;
  }
  return *this;
}

bool StdioFile::close() {
  if (!f_) return true;
  const bool ok = std::fclose(f_) == 0;
  f_ = nullptr;
  return ok;
}

}  // namespace qv::platform
