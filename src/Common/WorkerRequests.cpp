/*
 * Carries the worker's InstallView calls onto the window's thread. Download progress is not posted
 * per report: the worker stores the latest bytes under progressLock_ with a dirty flag, and the
 * timer that RunStarted starts paints it, as does a flush before any other request. Other requests
 * post closures, or call and wait when they need an answer; on the window's own thread they run
 * directly. OnMessage handles the timer, the end of the run and the message box's requests.
 */
#include "Common/WorkerRequests.h"

#include <memory>

#include "Common/CarouselState.h"
#include "Common/FinishedPage.h"
#include "Common/MessageBoxWnd.h"
#include "Common/RunningPage.h"
#include "Common/TaskbarProgress.h"
#include "Common/UserMessages.h"
#include "product/CConfigure.h"
#include "easylogging++.h"
#include "product/WorkFolder.h"

namespace {

// Paints the latest download progress; a screen shows no more than this. The carousel has
// 2000 and 2001 on this window.
constexpr UINT_PTR kProgressTimer = 2002;
// Both carousel timers share this window; equal ids would hand carousel ticks to the progress
// painter.
static_assert(kProgressTimer != carousel::kStepTimerId && kProgressTimer != carousel::kFrameTimerId);
// 33 ms gives at most about 30 paints a second, however often the worker reports.
constexpr UINT kProgressPaintMs = 33;

// A null handle, a window already gone, counts as another thread.
bool onThreadOf(HWND hwnd) { return hwnd && GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId(); }

}  // namespace

// Reports between two ticks overwrite each other: only the last pair is painted.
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
  // Posted ahead of the caller's own post, so the progress reaches the screen before the request
  // that follows it.
  if (dirty) window_.PostToWindow([this] { ApplyDownloadProgress(); });
}

void WorkerRequests::ApplyDownloadProgress() {
  std::int64_t done, total;
  {
    std::lock_guard<std::mutex> lock(progressLock_);
    // A tick and a flushed post can both arrive for one value; the first clears the flag and the
    // second returns here.
    if (!progressDirty_) return;
    progressDirty_ = false;
    done = progressDone_;
    total = progressTotal_;
  }
  window_.Running().ShowDownloadProgress(done, total, downloaderType_, GetTickCount());
  // The button follows the bar, not the bytes: a bar at 42 gives SetValue(42, 100).
  ShowTaskbar(window_.Running().barValue());
}

void WorkerRequests::ShowTaskbar(int barValue) {
  TaskbarProgress* taskbar = window_.Taskbar();
  if (!taskbar) return;
  taskbar->SetState(TaskbarProgress::State::Normal);
  // A negative bar value is shown as 0.
  taskbar->SetValue(static_cast<std::uint64_t>(barValue < 0 ? 0 : barValue), 100);
}

void WorkerRequests::ShowInstallProgress(double percent) {
  FlushProgress();
  window_.PostToWindow([this, percent] {
    window_.Running().ShowInstallProgress(percent);
    ShowTaskbar(window_.Running().barValue());
  });
}

void WorkerRequests::ShowMessageBox(MessageKind kind) {
  if (onThreadOf(window_.WindowHandle())) {
    window_.RunMessageBox(kind, false);
    return;
  }
  FlushProgress();
  // Waits until the box has closed, so the worker stays blocked while it is open.
  window_.CallOnWindow([this, kind] { window_.RunMessageBox(kind, false); });
}

RetryAnswer WorkerRequests::OfferRetry(MessageKind kind) {
  FlushProgress();
  // Shared with the call, which outlives this frame when the window goes while the box is open.
  auto code = std::make_shared<UINT>(0);
  auto ask = [this, kind, code] {
    if (TaskbarProgress* taskbar = window_.Taskbar()) taskbar->SetState(TaskbarProgress::State::Paused);
    *code = window_.RunMessageBox(kind, true);
    // Only Retry measures the rate anew and returns the button to Normal; other answers leave it
    // Paused.
    if (*code != MessageBoxWnd::kRetry) return;
    window_.Running().DownloadPaused();
    if (TaskbarProgress* taskbar = window_.Taskbar()) taskbar->SetState(TaskbarProgress::State::Normal);
  };
  if (onThreadOf(window_.WindowHandle())) ask();
  else window_.CallOnWindow(ask);
  // When the window is gone the call never runs, the code stays 0 and the answer is Declined.
  if (*code == MessageBoxWnd::kRetry) {
    LOG(INFO) << " Retry chosen in message box kind " << static_cast<int>(kind);
    return RetryAnswer::Now;
  }
  return RetryAnswer::Declined;
}

void WorkerRequests::ShowInstallFailed() {
  FlushProgress();
  window_.PostToWindow([this] {
    window_.Finished().ShowFailed();
    // Read by InstallEnded, which then leaves the Error state on the button.
    failed_ = true;
    if (TaskbarProgress* taskbar = window_.Taskbar()) taskbar->SetState(TaskbarProgress::State::Error);
  });
}

void WorkerRequests::StopCarousel() {
  // On the window's thread the stop takes effect at once, with no flush.
  if (onThreadOf(window_.WindowHandle())) return window_.Running().StopCarousel();
  FlushProgress();
  window_.PostToWindow([this] { window_.Running().StopCarousel(); });
}

void WorkerRequests::SaveProductLanguage() { window_.SaveProductLanguage(); }

bool WorkerRequests::GetDownloadFolder(std::wstring& folder) { return window_.WorkFolder(folder); }

void WorkerRequests::EndInstall() {
  FlushProgress();
  // False when the window is gone; then no end message is posted either.
  const bool posted = window_.PostToWindow([this] { window_.ShowEnded(); });
  // After the changes above: both are messages of the same queue.
  if (posted) PostMessageW(window_.WindowHandle(), UM_INSTALL_ENDED, 0, 0);
}

// Repeats every 33 ms until InstallEnded kills it.
void WorkerRequests::RunStarted() { SetTimer(window_.WindowHandle(), kProgressTimer, kProgressPaintMs, nullptr); }

bool WorkerRequests::OnMessage(UINT msg, WPARAM wParam) {
  switch (msg) {
    case WM_TIMER:
      // Other timer ids return false, so the carousel can take them.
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
  // Killed first, then one last apply paints a value stored after the final tick.
  KillTimer(window_.WindowHandle(), kProgressTimer);
  ApplyDownloadProgress();
  // A failure keeps its mark on the button while the failure page shows.
  if (TaskbarProgress* taskbar = window_.Taskbar(); taskbar && !failed_) taskbar->SetState(TaskbarProgress::State::None);
  ::ShowWindow(window_.WindowHandle(), SW_SHOWNORMAL);
  window_.ShowCollapsedCentred();
}

void WorkerRequests::DeleteDownload() {
  std::wstring folder;
  const CConfigure* record = window_.Record();
  // Without a record or a folder nothing is deleted.
  if (!record || !GetDownloadFolder(folder)) return;
  const std::wstring installer = folder + GetInstallerFileName(*record);
  DeleteFileW(installer.c_str());
  // The task file is the installer's name with ".xml"; a failed delete goes unreported.
  DeleteFileW((installer + L".xml").c_str());
}
