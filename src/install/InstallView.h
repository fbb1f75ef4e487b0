// What the install worker needs from the main window. The worker calls these from its own
// thread; the window carries each request out on its UI thread, in the order made, and never
// lets the worker touch a control.
#pragma once

#include <cstdint>
#include <string>

#include "engine/DownloadProgressReceiver.h"
#include "install/MessageKind.h"

// Values the worker reads from the window, captured on the UI thread before it starts.
struct InstallRunInputs {
  std::wstring installDir;        // final install folder (GetInstallDir after the checks)
  int languageIndex = 0;          // display language 0..14
  std::wstring progressTemplate;  // install_label text of the display language, e.g. "%0.f%%"
  std::wstring productPageUrl;    // product_url_<language> label of the configuration, may be empty
};

// The answer to a download failure a retry may cure.
enum class RetryAnswer {
  NotOffered,  // no retry here: the run fails and shows the failure's message
  Declined,    // the failure's message was shown and the user chose to end
  Now,         // the user chose Retry
  OnSchedule,  // retry by itself, after the run's next wait (none left: fail as NotOffered)
};

class InstallView : public IDownloadProgressReceiver {
 public:
  // A download failed with the network's message `kind` (8, 9 or 10); its bytes stay on disk.
  // A view that offers a retry shows the message with Retry (the window) or retries on its
  // own (the unattended run).
  virtual RetryAnswer OfferRetry(MessageKind kind) {
    (void)kind;
    return RetryAnswer::NotOffered;
  }
  // After OnSchedule: retry number `retry` of `retries` follows in waitMs.
  virtual void RetryScheduled(MessageKind kind, int retry, int retries, uint32_t waitMs) {
    (void)kind, (void)retry, (void)retries, (void)waitMs;
  }
  // install_label = progress template filled with percent; install_progress = percent truncated.
  virtual void ShowInstallProgress(double percent) = 0;
  // Shows the box modally to the main window; returns when the user has closed it.
  virtual void ShowMessageBox(MessageKind kind) = 0;
  // finish_label = "Install failed, please install again!", start_app disabled.
  virtual void ShowInstallFailed() = 0;
  virtual void StopCarousel() = 0;
  // Records the display language for the installed product (registry).
  virtual void SaveProductLanguage() = 0;
  // The work folder (created, ends with a backslash); false when it cannot be made. Touches
  // no control, so it runs on the calling thread.
  virtual bool GetDownloadFolder(std::wstring& folder) = 0;
  // The end protocol after the failure step: closebtn enabled, carousel stopped, page 0 of
  // main_tablayout, closeMode 1, then UM_INSTALL_ENDED, which takes effect after all of these.
  virtual void EndInstall() = 0;
};
