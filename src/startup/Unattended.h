// "/quiet": the whole install without a window, for IT departments. The install flow runs
// against a view that writes progress to the log instead of drawing it and records each
// message it would have shown; the outcome becomes the process exit code.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "install/InstallFlow.h"
#include "startup/CommandLine.h"

class CConfigure;

namespace startup {

// Exit codes of an unattended run (documented in the README).
enum QuietExit : int {
  kQuietInstalled = 0,
  kQuietFailed = 1,               // anything else: no product record, no work folder, no flow
  kQuietNoConnection = 2,
  kQuietStalled = 3,              // the download made no progress for too long
  kQuietVerificationFailed = 4,   // the downloaded installer's digest did not match
  kQuietChecksRefused = 5,        // product running, not enough space, folder not usable
  kQuietInstallerFailed = 6,
  kQuietTimedOut = 7,             // the product installer did not end in time
  kQuietDownloadFailed = 8,       // no download address answered
  kQuietAlreadyRunning = 9,       // another installer runs in this session
  kQuietUsage = 64,
};

// The exit code for the first message a run showed (none: installer failed or plain failure).
int QuietExitForMessage(MessageKind kind);

class HeadlessInstallView : public InstallView {
 public:
  using Report = std::function<void(const std::string&)>;
  using DownloadFolder = std::function<bool(std::wstring&)>;
  HeadlessInstallView(Report report, DownloadFolder downloadFolder, std::function<void()> saveProductLanguage);

  void ShowDownloadProgress(int64_t downloadedBytes, int64_t totalBytes) override;
  void ShowInstallProgress(double percent) override;
  void ShowMessageBox(MessageKind kind) override;
  void ShowInstallFailed() override;
  void StopCarousel() override {}
  void SaveProductLanguage() override;
  bool GetDownloadFolder(std::wstring& folder) override;
  void EndInstall() override;

  std::vector<MessageKind> Messages() const;
  bool InstallFailed() const;

 private:
  Report report_;
  DownloadFolder downloadFolder_;
  std::function<void()> saveProductLanguage_;
  mutable std::mutex mutex_;
  std::vector<MessageKind> messages_;
  bool installFailed_ = false;
  int lastDownloadPercent_ = -1;
  int lastInstallPercent_ = -1;
};

struct UnattendedRun {
  CConfigure* record = nullptr;
  std::wstring installDir;  // the folder given with /dir, else the default one
  int languageIndex = 0;
  HeadlessInstallView::Report report;
  HeadlessInstallView::DownloadFolder downloadFolder;
  std::function<void()> saveProductLanguage;
};

// Records the installed product's language where the window records it (the product's
// uninstall key or its user key), by the rule of the language table.
void SaveProductLanguage(const CConfigure& record, int languageIndex);

// Checks, service stop and the run; returns one of QuietExit.
int RunUnattended(const InstallFlow& flow, const UnattendedRun& run);

}  // namespace startup
