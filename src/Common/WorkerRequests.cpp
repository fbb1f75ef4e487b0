#include "Common/WorkerRequests.h"

#include <memory>

#include "Common/CarouselState.h"
#include "Common/InstallUIMainWnd.h"
#include "Common/MessageBoxWnd.h"
#include "Common/UserMessages.h"
#include "product/CConfigure.h"
#include "easylogging++.h"
#include "product/WorkFolder.h"

namespace {

// Paints the latest download progress; a screen shows no more than this. The carousel has
// 2000 and 2001 on this window.
constexpr UINT_PTR kProgressTimer = 2002;
static_assert(kProgressTimer != carousel::kStepTimerId && kProgressTimer != carousel::kFrameTimerId);
constexpr UINT kProgressPaintMs = 33;

bool onThreadOf(HWND hwnd) { return hwnd && GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId(); }

}  // namespace

void WorkerRequests::ShowDownloadProgress(int64_t downloadedBytes, int64_t totalBytes) {
  std::lock_guard<std::mutex> lock(progressLock_);
  progressDone_ = downloadedBytes;
  progressTotal_ = totalBytes;
  progressDirty_ = true;
}

void WorkerRequests::FlushProgress() {
  bool dirty;
  {
    std::lock_guard<std::mutex> lock(progressLock_);
    dirty = progressDirty_;
  }
  if (dirty) window_.PostToUi([this] { ApplyDownloadProgress(); });
}

void WorkerRequests::ApplyDownloadProgress() {
  std::int64_t done, total;
  {
    std::lock_guard<std::mutex> lock(progressLock_);
    if (!progressDirty_) return;
    progressDirty_ = false;
    done = progressDone_;
    total = progressTotal_;
  }
  window_.running_.ShowDownloadProgress(done, total, downloaderType_, GetTickCount());
  ShowTaskbar(window_.running_.barValue());
}

void WorkerRequests::ShowTaskbar(int barValue) {
  if (!window_.taskbar_) return;
  window_.taskbar_->SetState(TaskbarProgress::State::Normal);
  window_.taskbar_->SetValue(static_cast<std::uint64_t>(barValue < 0 ? 0 : barValue), 100);
}

void WorkerRequests::ShowInstallProgress(double percent) {
  FlushProgress();
  window_.PostToUi([this, percent] {
    window_.running_.ShowInstallProgress(percent);
    ShowTaskbar(window_.running_.barValue());
  });
}

void WorkerRequests::ShowMessageBox(MessageKind kind) {
  if (onThreadOf(window_.GetHWND())) {
    window_.RunMessageBox(kind);
    return;
  }
  FlushProgress();
  window_.CallOnUi([this, kind] { window_.RunMessageBox(kind); });
}

RetryAnswer WorkerRequests::OfferRetry(MessageKind kind) {
  FlushProgress();
  // Shared with the call, which outlives this frame when the window goes while the box is open.
  auto code = std::make_shared<UINT>(0);
  auto ask = [this, kind, code] {
    if (window_.taskbar_) window_.taskbar_->SetState(TaskbarProgress::State::Paused);
    *code = window_.RunMessageBox(kind, true);
    if (*code != MessageBoxWnd::kRetry) return;
    window_.running_.DownloadPaused();
    if (window_.taskbar_) window_.taskbar_->SetState(TaskbarProgress::State::Normal);
  };
  if (onThreadOf(window_.GetHWND())) ask();
  else window_.CallOnUi(ask);
  if (*code == MessageBoxWnd::kRetry) {
    LOG(INFO) << " Retry chosen in message box kind " << static_cast<int>(kind);
    return RetryAnswer::Now;
  }
  return RetryAnswer::Declined;
}

void WorkerRequests::ShowInstallFailed() {
  FlushProgress();
  window_.PostToUi([this] {
    window_.finished_.ShowFailed();
    failed_ = true;
    if (window_.taskbar_) window_.taskbar_->SetState(TaskbarProgress::State::Error);
  });
}

void WorkerRequests::StopCarousel() {
  if (onThreadOf(window_.GetHWND())) return window_.running_.StopCarousel();
  FlushProgress();
  window_.PostToUi([this] { window_.running_.StopCarousel(); });
}

void WorkerRequests::SaveProductLanguage() { window_.session_.SaveProductLanguage(window_.inputs_.languageIndex); }

bool WorkerRequests::GetDownloadFolder(std::wstring& folder) { return window_.session_.WorkFolder(folder); }

void WorkerRequests::EndInstall() {
  FlushProgress();
  const bool posted = window_.PostToUi([this] { window_.ShowEnded(); });
  // After the changes above: both are messages of the same queue.
  if (posted) PostMessageW(window_.GetHWND(), UM_INSTALL_ENDED, 0, 0);
}

void WorkerRequests::RunStarted() { SetTimer(window_.GetHWND(), kProgressTimer, kProgressPaintMs, nullptr); }

bool WorkerRequests::OnMessage(UINT msg, WPARAM wParam) {
  switch (msg) {
    case WM_TIMER:
      if (wParam != kProgressTimer) return false;
      ApplyDownloadProgress();
      return true;
    case UM_INSTALL_ENDED:
      InstallEnded();
      return true;
    case UM_QUIT:
      window_.QuitNow();
      return true;
    case UM_DELETE_DOWNLOAD:
      DeleteDownload();
      return true;
    default:
      return false;
  }
}

void WorkerRequests::InstallEnded() {
  KillTimer(window_.GetHWND(), kProgressTimer);
  ApplyDownloadProgress();
  // A failure keeps its mark on the button while the failure page shows.
  if (window_.taskbar_ && !failed_) window_.taskbar_->SetState(TaskbarProgress::State::None);
  ::ShowWindow(window_.GetHWND(), SW_SHOWNORMAL);
  window_.ShowCollapsedCentred();
}

void WorkerRequests::DeleteDownload() {
  std::wstring folder;
  const CConfigure* record = window_.config_.get();
  if (!record || !GetDownloadFolder(folder)) return;
  const std::wstring installer = folder + GetInstallerFileName(*record);
  DeleteFileW(installer.c_str());
  DeleteFileW((installer + L".xml").c_str());
}
