// "/quiet": the whole install without a window, for IT departments. The install session runs
// against a view that writes progress to the log instead of drawing it and reports each
// message it would have shown; the run's outcome becomes the process exit code.
#pragma once

#include <fstream>
#include <functional>
#include <mutex>
#include <string>

#include "install/InstallSession.h"

namespace startup {

// Exit codes of an unattended run (documented in the README).
enum QuietExit : int {
  kQuietInstalled = 0,
  kQuietFailed = 1,               // anything else: no product record, no work folder, no flow, a write error
  kQuietNoConnection = 2,
  kQuietStalled = 3,              // the download made no progress for too long
  kQuietVerificationFailed = 4,   // the downloaded installer's digest or signature did not match
  kQuietChecksRefused = 5,        // product running, not enough space (also for the download), folder not usable
  kQuietInstallerFailed = 6,      // the product installer could not start or exited non-zero
  kQuietTimedOut = 7,             // the product installer did not end in time
  kQuietDownloadFailed = 8,       // no download address could be used
  kQuietAlreadyRunning = 9,       // another installer runs on this machine
  kQuietStopped = 10,             // stopped: closed, Ctrl+C, the session ending
  kQuietUsage = 64,
};

// The exit code of a run's outcome.
int QuietExitFor(RunOutcome outcome);

// The line "/quiet" leaves in its /log when another installer runs on this machine.
extern const char kAnotherSetupRuns[];

// Where an unattended run reports: the log, and the "/log" file when one is named (appended,
// one line each), from the first check on, so that even a run that ends at once says why.
class QuietLog {
 public:
  explicit QuietLog(const std::wstring& file);
  void operator()(const std::string& line);

 private:
  std::mutex mutex_;
  std::ofstream file_;
};

class HeadlessInstallView : public InstallView {
 public:
  using Report = std::function<void(const std::string&)>;
  HeadlessInstallView(Report report, const InstallSession& session, int languageIndex);

  void ShowDownloadProgress(int64_t downloadedBytes, int64_t totalBytes) override;
  void ShowInstallProgress(double percent) override;
  void ShowMessageBox(MessageKind kind) override;
  // Nobody is there to answer: the run retries by itself, a bounded number of times.
  RetryAnswer OfferRetry(MessageKind) override { return RetryAnswer::OnSchedule; }
  void RetryScheduled(MessageKind kind, int retry, int retries, uint32_t waitMs) override;
  void ShowInstallFailed() override;
  void StopCarousel() override {}
  void SaveProductLanguage() override;
  bool GetDownloadFolder(std::wstring& folder) override;
  void EndInstall() override;

 private:
  Report report_;
  const InstallSession& session_;
  int languageIndex_;
  std::mutex mutex_;
  int lastDownloadPercent_ = -1;
  int lastInstallPercent_ = -1;
};

struct UnattendedRun {
  std::wstring installDir;  // the folder given with /dir; empty: the default one
  int languageIndex = 0;
  HeadlessInstallView::Report report;
};

// Checks, service stop and the run, on the session; returns one of QuietExit. While the run
// works, closing the process's hidden window (WM_CLOSE, the end of the user's session) or
// Ctrl+C / Ctrl+Break on a console stops it; the call returns only once the run has ended.
int RunUnattended(InstallSession& session, const UnattendedRun& run);

}  // namespace startup
