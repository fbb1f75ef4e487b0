// One run of the installation on the worker thread: work files, source, download, check,
// the product installer, the end. Each step returns what the end needs to report.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "install/InstallFlow.h"
#include "install/InstallSettings.h"
#include "install/MessageKind.h"

class CConfigure;
class CDownLoadImpl;
class IEngineEvents;

class InstallWorker final : public InstallRun {
 public:
  // events: where the run's events go (kept alive by the caller or owned through ownedEvents).
  InstallWorker(CConfigure& config, InstallSettings settings, IEngineEvents& events,
                std::unique_ptr<IEngineEvents> ownedEvents = nullptr);
  ~InstallWorker() override;

  int Run(InstallView& view, const InstallRunInputs& inputs) override;
  // Ends the selection, a running download (which keeps its task file) or the wait for the
  // installer; the run then ends without a message.
  void RequestStop() override;

  // What ends a run that failed: shown message (if any), and whether the failure page is due.
  struct StepResult {
    bool ok = true;
    bool showMessage = false;
    MessageKind kind = MessageKind::UrlFail;
    uint32_t systemError = 0;
    bool failedPageBeforeMessage = false;  // the time-out sets the failure page first
    static StepResult Ok() { return {}; }
    static StepResult Fail(MessageKind k, uint32_t error = 0) { return {false, true, k, error, false}; }
    static StepResult Silent() { return {false, false, MessageKind::UrlFail, 0, false}; }
  };

 private:
  struct Run_;

  CConfigure& config_;
  InstallSettings settings_;
  IEngineEvents& events_;
  std::unique_ptr<IEngineEvents> ownedEvents_;
  std::atomic<bool> stop_{false};
  std::mutex activeMutex_;
  CDownLoadImpl* activeDownload_ = nullptr;  // the running run's engine, under activeMutex_
};
