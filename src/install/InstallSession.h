// One install session: what the window and the unattended run share. It owns the product
// record, the work folder, the default install folder, the product's language record, the
// checks before a run (always on the product folder inside the folder given) and the run on
// its worker thread, which a stop reaches wherever it waits. The front ends only show
// progress and ask questions (the InstallView they hand in).
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "install/InstallFlow.h"
#include "install/StopSignal.h"
#include "product/ProductDocument.h"

class CConfigure;

// The product record as loaded, before a session adopts it.
struct LoadedRecord {
  std::shared_ptr<CConfigure> record;
  productdoc::EmbeddedLabels labels;
};

class InstallSession {
 public:
  explicit InstallSession(InstallFlow flow);
  // Stops a running run and waits for its thread: no run outlives the session.
  ~InstallSession();
  InstallSession(const InstallSession&) = delete;
  InstallSession& operator=(const InstallSession&) = delete;

  // The embedded labels, then the configuration service or configure.xml. Blocks (the
  // service may take long); any thread.
  static LoadedRecord LoadRecord(HMODULE module);
  // Keeps the record, sets up the log in the work folder, logs the record and hands the
  // analytics client its context.
  void Adopt(LoadedRecord loaded);
  // LoadRecord and Adopt on the calling thread.
  void Load(HMODULE module);

  bool loaded() const { return record_ != nullptr; }
  // A record and a flow with checks and a run.
  bool canRun() const { return record_ && flow_.makeChecks && flow_.makeRun; }
  CConfigure* record() const { return record_.get(); }
  const productdoc::EmbeddedLabels& labels() const { return labels_; }
  const std::wstring& logPath() const { return logPath_; }

  // Program Files, "\Quorvelant".
  static std::wstring DefaultInstallFolder();
  // The folder the product goes into for a folder given by the user: "/" made "\", the
  // product's own folder appended unless the text names it already.
  std::wstring ProductFolderFor(const std::wstring& given) const;
  // The run's work folder, created, ending with a backslash; false when it cannot be made.
  // Every call of one run gives the same folder while it stays as it was (a folder made
  // elsewhere because the usual place was taken is made once per run).
  bool WorkFolder(std::wstring& folder) const;
  // Records the display language for the installed product (its uninstall entry or its
  // user key, by the language table's rule), as text without a terminating zero.
  void SaveProductLanguage(int languageIndex) const;

  // The checks before a run, on the product folder for `given`: the product not running,
  // space, the folder made, restart-pending renames avoided. Each refusal has shown its
  // message. True with the final install folder.
  bool PrepareInstall(InstallView& view, const std::wstring& given, std::wstring& finalFolder);

  // Runs the install on its worker thread, which first stops the product's service (that
  // wait can be long, so it is not the caller's); `ended` is called there with the outcome
  // once the run is over. False when a run was already started or the flow has none.
  bool Start(InstallView& view, InstallRunInputs inputs, std::function<void(RunOutcome)> ended = {});
  // From any thread: every wait of a running (or starting) run ends.
  void RequestStop();
  // Waits until the worker thread has ended (a stopped run ends promptly).
  void Join();
  bool started() const;

 private:
  InstallFlow flow_;
  std::shared_ptr<CConfigure> record_;
  productdoc::EmbeddedLabels labels_;
  std::wstring logPath_;
  mutable std::mutex workFolderLock_;
  mutable std::wstring workFolder_;  // the folder the last call chose; guarded by workFolderLock_

  // The checks that passed last; the worker stops the product's service through them.
  std::unique_ptr<PreInstallChecks> checks_;

  mutable std::mutex runLock_;
  std::unique_ptr<InstallRun> run_;
  bool stopRequested_ = false;
  StopSignal serviceStop_;  // cuts the wait for the product's service
  std::thread worker_;
};
