/*
 * Builds the shipped install flow. DefaultInstallSettings takes the pinned signing keys and the
 * https-only switch from the build's constants. MakeInstallFlow returns two factories, each
 * holding its own copy of the settings, which make the pre-run checks and the run worker for a
 * given configuration. When the settings carry no event sink, each object they make owns a sink
 * that reports to the user log. Otherwise the settings' sink is used.
 */
#include "install/InstallFlowFactory.h"

#include <easylogging++.h>

#include "analytics/UserLogEngineEvents.h"
#include "install/InstallWorker.h"
#include "install/PreInstallChecksWin.h"
#include "krovlin_build_config.h"

namespace {

// The checks with the event sink they report through.
class OwningChecks final : public PreInstallChecks {
 public:
  // events_ is declared before checks_, so it is built first, and *events_ is valid when checks_
  // takes it. It stays null when the settings supply a sink.
  OwningChecks(CConfigure& config, const InstallSettings& settings)
      : events_(settings.events ? nullptr : std::make_unique<UserLogEngineEvents>(CUserLog::instance())),
        checks_(config, settings, settings.events ? *settings.events : *events_) {}
  bool AppIsRunning(InstallView& view) override { return checks_.AppIsRunning(view); }
  bool CheckInstallDir(InstallView& view, const std::wstring& typed, std::wstring& final) override {
    return checks_.CheckInstallDir(view, typed, final);
  }
  void StopProductService(const StopSignal& stop) override { checks_.StopProductService(stop); }

 private:
  std::unique_ptr<IEngineEvents> events_;
  PreInstallChecksWin checks_;
};

}  // namespace

InstallSettings DefaultInstallSettings() {
  InstallSettings s;
  // The build checks the pins' form; a list that still does not parse trusts no key.
  if (!installrules::ParseKeyPins(KROVLIN_SIGNER_KEY_PINS, s.signerKeyPins))
    LOG(INFO) << " Signing key pins of this build are malformed: no signature is accepted";
  // Any nonzero value of the build constant turns the https-only rule on.
  s.httpsOnly = KROVLIN_HTTPS_ONLY != 0;
  return s;
}

InstallFlow MakeInstallFlow(InstallSettings settings) {
  InstallFlow flow;
  flow.makeChecks = [settings](CConfigure& config) -> std::unique_ptr<PreInstallChecks> {
    return std::make_unique<OwningChecks>(config, settings);
  };
  flow.makeRun = [settings](CConfigure& config) -> std::unique_ptr<InstallRun> {
    if (settings.events) return std::make_unique<InstallWorker>(config, settings, *settings.events);
    // The sink's reference is taken before the move, which hands ownership to the worker. After
    // the move, events no longer holds the sink.
    auto events = std::make_unique<UserLogEngineEvents>(CUserLog::instance());
    IEngineEvents& sink = *events;
    return std::make_unique<InstallWorker>(config, settings, sink, std::move(events));
  };
  return flow;
}
