// What the install worker asks of the main window, in one place: its calls from the worker
// thread (InstallView) and the window messages that carry them out on the UI thread, in the
// order made. Download progress is handed over as the latest value and painted by a timer,
// on the running page and on the taskbar button.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "Common/WorkerRequestsWindow.h"
#include "install/InstallView.h"

class WorkerRequests final : public InstallView {
 public:
  explicit WorkerRequests(WorkerRequestsWindow& window) : window_(window) {}
  WorkerRequests(const WorkerRequests&) = delete;
  WorkerRequests& operator=(const WorkerRequests&) = delete;

  // The record's downloader type, which decides how the download counts in the whole.
  void SetDownloaderType(int type) { downloaderType_ = type; }

  // InstallView, callable from the worker thread.
  void ShowDownloadProgress(int64_t downloadedBytes, int64_t totalBytes) override;
  void ShowInstallProgress(double percent) override;
  void ShowMessageBox(MessageKind kind) override;
  // The network failure's box with Retry; the taskbar button shows the pause meanwhile.
  RetryAnswer OfferRetry(MessageKind kind) override;
  void ShowInstallFailed() override;
  void StopCarousel() override;
  void SaveProductLanguage() override;
  bool GetDownloadFolder(std::wstring& folder) override;
  void EndInstall() override;

  // UI thread.
  // A run has started: its progress is painted from now on.
  void RunStarted();
  // The progress timer, the end of the run and the message box's requests; true when
  // `msg` was one of them.
  bool OnMessage(UINT msg, WPARAM wParam);

 private:
  // Every other request first hands over a download value not yet painted, so that the
  // screen follows the order of the requests.
  void FlushProgress();
  void ApplyDownloadProgress();
  void InstallEnded();
  void DeleteDownload();

  // The taskbar button (UI thread).
  void ShowTaskbar(int barValue);

  WorkerRequestsWindow& window_;
  bool failed_ = false;  // UI thread: the failure page is shown
  std::mutex progressLock_;
  bool progressDirty_ = false;
  std::int64_t progressDone_ = 0, progressTotal_ = 0;
  int downloaderType_ = 3;
};
