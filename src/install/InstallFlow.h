// The install flow as the main window sees it: the checks it runs on the UI thread before a
// run, and the run itself on a worker thread, which first stops the product's service. The window receives both from whoever builds it,
// so the tests can hand it a scripted stand-in.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "install/InstallView.h"
#include "install/RunOutcome.h"
#include "install/StopSignal.h"

class CConfigure;

// Checks before a run, on the UI thread. Each one that refuses has already shown its message.
class PreInstallChecks {
 public:
  virtual ~PreInstallChecks() = default;
  // True when the product is not running; otherwise shows MessageKind::AppExist.
  virtual bool AppIsRunning(InstallView& view) = 0;
  // Checks and creates the install folder typed by the user; true with the final folder.
  // Refusals show MessageKind::NoEnoughSpace or MessageKind::PathError.
  virtual bool CheckInstallDir(InstallView& view, const std::wstring& typedFolder, std::wstring& finalFolder) = 0;
  // Stops the product's background service; best effort. On the run's worker thread (the
  // wait may be long); returns early once `stop` is requested.
  virtual void StopProductService(const StopSignal& stop) = 0;
};

// One run on a worker thread: download, verify, install, end protocol.
class InstallRun {
 public:
  virtual ~InstallRun() = default;
  // The view has been told about a failure before this returns.
  virtual RunOutcome Run(InstallView& view, const InstallRunInputs& inputs) = 0;
  // From any thread: ends Run in bounded time (a quit while the run works).
  virtual void RequestStop() = 0;
};

struct InstallFlow {
  std::function<std::unique_ptr<PreInstallChecks>(CConfigure&)> makeChecks;
  std::function<std::unique_ptr<InstallRun>(CConfigure&)> makeRun;
};
