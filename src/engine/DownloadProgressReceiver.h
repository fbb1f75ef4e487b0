// Receiver of a running download's progress; the main window implements it. Called from the
// thread that supervises the download, so an implementation that touches windows must hand
// the change over to its UI thread.
#pragma once

#include <cstdint>

class IDownloadProgressReceiver {
 public:
  virtual ~IDownloadProgressReceiver() = default;
  virtual void ShowDownloadProgress(int64_t downloadedBytes, int64_t totalBytes) = 0;
};
