// One run of the installation on the worker thread: work files, source, download, check,
// the product installer, the end. Each step returns what the end needs to report.
#pragma once

#include <memory>
#include <string>

#include "install/InstallFlow.h"
#include "install/InstallSettings.h"
#include "install/MessageKind.h"
#include "install/StopSignal.h"

class CConfigure;
class CDownLoadImpl;
class IEngineEvents;

class InstallWorker final : public InstallRun {
 public:
  // events: where the run's events go (kept alive by the caller or owned through ownedEvents).
  InstallWorker(CConfigure& config, InstallSettings settings, IEngineEvents& events,
                std::unique_ptr<IEngineEvents> ownedEvents = nullptr);
  ~InstallWorker() override;

  RunOutcome Run(InstallView& view, const InstallRunInputs& inputs) override;
  // Ends every wait of the run: the page fetch, the pings and test downloads of the
  // selection, a running download (which keeps its task file) and the wait for the
  // installer; the run then ends as Stopped, without a message.
  void RequestStop() override;

  // What ends a run that failed: its outcome, the message shown (if any), and whether the
  // failure page is due before it.
  struct StepResult {
    bool ok = true;
    RunOutcome outcome = RunOutcome::Installed;
    bool showMessage = false;
    MessageKind kind = MessageKind::UrlFail;
    uint32_t systemError = 0;
    bool failedPageBeforeMessage = false;  // the time-out sets the failure page first
    static StepResult Ok() { return {}; }
    static StepResult Fail(RunOutcome o, MessageKind k, uint32_t error = 0) { return {false, o, true, k, error, false}; }
    static StepResult Silent(RunOutcome o) { return {false, o, false, MessageKind::UrlFail, 0, false}; }
  };

 private:
  struct Run_;

  CConfigure& config_;
  InstallSettings settings_;
  IEngineEvents& events_;
  std::unique_ptr<IEngineEvents> ownedEvents_;
  StopSignal stop_;
};
