/*
 * Runs the install session with no visible window and turns its outcome into the process exit
 * code. RunUnattended checks the session, prepares the folder, then starts the run and pumps this
 * thread's messages until the run's callback posts UM_RUN_ENDED. A hidden stop window holds a
 * pointer to the session, so that WM_CLOSE, the end of the user's session and the console control
 * handler all stop the run through it. HeadlessInstallView turns progress and messages into report
 * lines, at most one per whole percent.
 */
#include "startup/Unattended.h"

#include <windows.h>

#include <memory>
#include <utility>

#include "Common/UserMessages.h"
#include "easylogging++.h"
#include "platform/Utf8.h"

namespace startup {

namespace {

// The class is shared by MakeStopWindow's registration and OnConsoleControl's FindWindowW lookup;
// the title, which carries the process id, tells this process's window from another installer's.
constexpr wchar_t kStopWindowClass[] = L"QuorvelantKrovlinSetupQuiet";

// Gives a name to each MessageKind for the log; a value outside the enum falls through the switch
// and gets "?".
const char* MessageName(MessageKind kind) {
  switch (kind) {
    case MessageKind::Replace: return "Replace";
    case MessageKind::Cancel: return "Cancel";
    case MessageKind::AppExist: return "AppExist";
    case MessageKind::PathError: return "PathError";
    case MessageKind::DownLayout: return "DownLayout";
    case MessageKind::InstallRunTimeOut: return "InstallRunTimeOut";
    case MessageKind::MD5Fail: return "MD5Fail";
    case MessageKind::UrlFail: return "UrlFail";
    case MessageKind::InternetFail: return "InternetFail";
    case MessageKind::InternetTimeout: return "InternetTimeout";
    case MessageKind::NoEnoughSpace: return "NoEnoughSpace";
  }
  return "?";
}

// Process 4242 gets "Krovlin Setup 4242"; OnConsoleControl runs in the same process, so it builds
// the same title and finds this process's own window.
std::wstring StopWindowTitle() { return L"Krovlin Setup " + std::to_wstring(GetCurrentProcessId()); }

LRESULT CALLBACK StopWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // MakeStopWindow sets the pointer only after CreateWindowExW returns, so messages handled during
  // creation see null and stop nothing.
  auto* session = reinterpret_cast<InstallSession*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    // Returning 0 without DefWindowProcW keeps the window alive; StopWindow's deleter destroys it
    // when RunUnattended returns.
    case WM_CLOSE:
      if (session) session->RequestStop();
      return 0;  // the window goes with the run
    // The stop starts as early as the system asks, and returning TRUE lets the session end.
    case WM_QUERYENDSESSION:
      if (session) session->RequestStop();
      return TRUE;
    case WM_ENDSESSION:
    case UM_STOP_AND_WAIT:
      // WM_ENDSESSION with wParam FALSE means the session end was called off, so the run goes on;
      // UM_STOP_AND_WAIT always stops the run and joins it.
      if (msg == UM_STOP_AND_WAIT || wParam) {
        // The process ends after this returns: the run ends first.
        if (session) {
          session->RequestStop();
          session->Join();
        }
      }
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// Ctrl+C and Ctrl+Break stop the run; closing the console, logging off and shutting down
// wait until it has stopped, since the system ends the process when this returns.
BOOL WINAPI OnConsoleControl(DWORD type) {
  // When there is no window (the run never made one, or it is gone), FALSE passes the event on to
  // the next handler.
  HWND window = FindWindowW(kStopWindowClass, StopWindowTitle().c_str());
  if (!window) return FALSE;
  if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) {
    // The message is posted so that the handler returns at once; the main thread's GetMessageW
    // loop dispatches WM_CLOSE.
    PostMessageW(window, WM_CLOSE, 0, 0);
  } else {
    // The system ends the process when this returns: wait until the run is over.
    SendMessageW(window, UM_STOP_AND_WAIT, 0, 0);
  }
  return TRUE;
}

// With this deleter, StopWindow destroys the hidden window when it goes out of scope, after the
// console handler has been removed.
struct WindowDeleter {
  void operator()(HWND hwnd) const { DestroyWindow(hwnd); }
};
using StopWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDeleter>;

// A hidden top-level window of this process: what "close" and the end of the user's
// session reach when no window is shown.
StopWindow MakeStopWindow(InstallSession& session) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = StopWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kStopWindowClass;
  RegisterClassW(&wc);  // fails harmlessly when already registered
  // WS_OVERLAPPED without WS_VISIBLE and at zero size: the window is never shown. It is top-level
  // rather than message-only, so the session-end broadcasts reach it.
  HWND hwnd = CreateWindowExW(0, kStopWindowClass, StopWindowTitle().c_str(), WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                              nullptr, wc.hInstance, nullptr);
  // A failed create gives an empty StopWindow; the run still starts, but no stop request can reach
  // it through a window.
  if (hwnd) SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&session));
  return StopWindow(hwnd);
}

}  // namespace

// This is the text for kQuietAlreadyRunning (9).
const char kAnotherSetupRuns[] =
    "Another Krovlin Setup runs on this computer (perhaps for another user); try again when it has finished. "
    "Exit code 9";

QuietLog::QuietLog(const std::wstring& file) {
  // An empty name means there was no /log, so file_ stays closed and operator() writes to the log
  // only; std::ios::app adds to an existing file.
  if (!file.empty()) file_.open(file.c_str(), std::ios::app);
}

void QuietLog::operator()(const std::string& line) {
  LOG(INFO) << " Quiet: " << line;
  // The main thread and the run's thread both report, and the lock keeps each line in the file
  // whole.
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_) file_ << line << std::endl;
}

// Several outcomes share a code: FolderRefused and NoSpace give 5; NoAddress, DownloadFailed and
// TooManyRequests give 8; NoWorkFolder and WriteFailed give 1. Any value not listed also gives 1.
int QuietExitFor(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::Installed: return kQuietInstalled;
    case RunOutcome::Stopped: return kQuietStopped;
    case RunOutcome::NoWorkFolder: return kQuietFailed;
    case RunOutcome::NoConnection: return kQuietNoConnection;
    case RunOutcome::Stalled: return kQuietStalled;
    case RunOutcome::VerificationFailed: return kQuietVerificationFailed;
    case RunOutcome::FolderRefused:
    case RunOutcome::NoSpace: return kQuietChecksRefused;
    case RunOutcome::WriteFailed: return kQuietFailed;
    case RunOutcome::InstallerFailed: return kQuietInstallerFailed;
    case RunOutcome::InstallerTimedOut: return kQuietTimedOut;
    case RunOutcome::NoAddress:
    case RunOutcome::DownloadFailed:
    case RunOutcome::TooManyRequests: return kQuietDownloadFailed;
  }
  return kQuietFailed;
}

HeadlessInstallView::HeadlessInstallView(Report report, const InstallSession& session, int languageIndex)
    : report_(std::move(report)), session_(session), languageIndex_(languageIndex) {}

void HeadlessInstallView::ShowDownloadProgress(int64_t downloadedBytes, int64_t totalBytes) {
  // An unknown or zero total gives no line and also avoids dividing by zero.
  if (totalBytes <= 0) return;
  // The sum is done in int64_t: 45,000,000 of 90,000,000 bytes gives 50; the result is cut, never
  // rounded up.
  const int percent = static_cast<int>(downloadedBytes * 100 / totalBytes);
  {
    // One line per whole percent: the log stays readable for a large download.
    std::lock_guard<std::mutex> lock(mutex_);
    // The compare and the store happen under one lock, so two threads cannot both report the same
    // percent.
    if (percent == lastDownloadPercent_) return;
    lastDownloadPercent_ = percent;
  }
  report_("Download " + std::to_string(percent) + "% (" + std::to_string(downloadedBytes) + " of " +
          std::to_string(totalBytes) + " bytes)");
}

void HeadlessInstallView::ShowInstallProgress(double percent) {
  // The value is cut: 49.9 reports as 49.
  const int whole = static_cast<int>(percent);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (whole == lastInstallPercent_) return;
    lastInstallPercent_ = whole;
  }
  report_("Install " + std::to_string(whole) + "%");
}

void HeadlessInstallView::ShowMessageBox(MessageKind kind) {
  report_(std::string("Message ") + MessageName(kind) + " (" + std::to_string(static_cast<int>(kind)) + ")");
}

void HeadlessInstallView::RetryScheduled(MessageKind kind, int retry, int retries, uint32_t waitMs) {
  {
    // The resumed download reports its percentage again.
    std::lock_guard<std::mutex> lock(mutex_);
    // Back at -1, the first percent after the resume is reported even when it equals the last one
    // shown.
    lastDownloadPercent_ = -1;
  }
  report_(std::string("Download interrupted (") + MessageName(kind) + "), retry " + std::to_string(retry) + " of " +
         std::to_string(retries) + " in " + std::to_string((waitMs + 999) / 1000) + " s");
}

void HeadlessInstallView::ShowInstallFailed() { report_("Install failed"); }

void HeadlessInstallView::SaveProductLanguage() { session_.SaveProductLanguage(languageIndex_); }

bool HeadlessInstallView::GetDownloadFolder(std::wstring& folder) { return session_.WorkFolder(folder); }

void HeadlessInstallView::EndInstall() { report_("Run ended"); }

int RunUnattended(InstallSession& session, const UnattendedRun& run) {
  const auto& report = run.report;
  // Fails with 1 before any view or folder work takes place.
  if (!session.loaded() || !session.canRun()) {
    report("No product record or no install flow in this build");
    return kQuietFailed;
  }
  HeadlessInstallView view(run.report, session, run.languageIndex);
  const std::wstring given = run.installDir.empty() ? InstallSession::DefaultInstallFolder() : run.installDir;

  report("Checks");
  std::wstring finalDir;
  // PrepareInstall may return a folder other than the one given; finalDir is the folder used from
  // here on.
  if (!session.PrepareInstall(view, given, finalDir)) {
    report("Checks refused, exit code " + std::to_string(kQuietChecksRefused));
    return kQuietChecksRefused;
  }
  report("Install folder " + qv::platform::toUtf8(finalDir));

  InstallRunInputs inputs;
  inputs.installDir = finalDir;
  inputs.languageIndex = run.languageIndex;
  inputs.progressTemplate = L"%0.f%%";
  // No product page: nobody is at the machine to read it.

  StopWindow stopWindow = MakeStopWindow(session);
  // The handler is installed before Start, so Ctrl+C at any point of the run reaches the stop
  // window.
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  // This thread's message queue exists before the worker posts to it.
  MSG peek;
  // PM_NOREMOVE and the WM_USER-only filter leave the queue as it was; the call is only there to
  // create it.
  PeekMessageW(&peek, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  const DWORD mainThread = GetCurrentThreadId();
  // The outcome is shared with the callback, which runs on the run's thread, and starts as
  // Stopped.
  auto outcome = std::make_shared<RunOutcome>(RunOutcome::Stopped);
  const bool started = session.Start(view, inputs, [outcome, mainThread](RunOutcome o) {
    *outcome = o;
    // A null-window thread message, which the loop tells apart from window traffic.
    PostThreadMessageW(mainThread, UM_RUN_ENDED, 0, 0);
  });
  if (started) {
    // The hidden window's messages until the run is over.
    MSG msg;
    // GetMessageW returns 0 on WM_QUIT and -1 on error; both end the loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      // Only a thread message (hwnd null) with this number ends the loop; window messages are
      // dispatched, which is how WM_CLOSE reaches StopWindowProc.
      if (!msg.hwnd && msg.message == UM_RUN_ENDED) break;
      DispatchMessageW(&msg);
    }
  }
  // The join happens even when the run did not start, so the worker is finished before the view,
  // the outcome and the handler go.
  session.Join();
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  if (!started) {
    report("The run could not start");
    return kQuietFailed;
  }

  const int code = QuietExitFor(*outcome);
  report(std::string("Outcome: ") + RunOutcomeName(*outcome));
  // For example, Stalled maps to 3 and reports "Failed, exit code 3".
  report(code == kQuietInstalled ? "Installed" : "Failed, exit code " + std::to_string(code));
  return code;
}

}  // namespace startup
