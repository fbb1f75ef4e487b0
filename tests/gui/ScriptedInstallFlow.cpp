// Test builds only: a stand-in for the install flow that lets the window's running page be
// driven without a download. KROVLIN_TEST_INSTALL_FLOW=scripted selects it. Its checks pass;
// its service stop waits while the file named by KROVLIN_TEST_SERVICE_GATE does not exist
// (a service slow to stop); its run reports the download in steps up to the full size and the
// installer's share up to 100, then waits until the file named by KROVLIN_TEST_FLOW_GATE
// exists (the test minimises the window meanwhile) and ends as a successful run does. With
// KROVLIN_TEST_FLOW_BOX=N it shows message kind N after the progress instead and reports
// what it does once the box has closed.
// KROVLIN_TEST_INSTALL_FLOW=loopback runs the real flow against the tests' local servers: the
// tests' private network has only the loopback address, which the system's connection check
// counts as no network.
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "Common/InstallFlowChoice.h"
#include "PassingChecks.h"
#include "install/InstallFlowFactory.h"
#include "platform/Utf8.h"
#include "easylogging++.h"

namespace {

bool gateOpen(const char* variable) {
  const char* gate = std::getenv(variable);
  return !gate || !*gate || GetFileAttributesA(gate) != INVALID_FILE_ATTRIBUTES;
}

// A service slow to stop: it waits for its gate, unless the run is stopped first.
void stopGatedService(const StopSignal& stop) {
  LOG(INFO) << " scripted checks: service stopping";
  while (!gateOpen("KROVLIN_TEST_SERVICE_GATE")) {
    if (!stop.sleep(200)) {
      LOG(INFO) << " scripted checks: service stop cut short";
      return;
    }
  }
  LOG(INFO) << " scripted checks: service stopped";
}

class ScriptedRun : public InstallRun {
 public:
  RunOutcome Run(InstallView& view, const InstallRunInputs& inputs) override {
    LOG(INFO) << " scripted install: started, language " << inputs.languageIndex << ", folder "
              << qv::platform::toUtf8(inputs.installDir);
    constexpr std::int64_t kTotal = 900;
    for (std::int64_t done = 0; done <= kTotal && !stopping(); done += 9) {
      view.ShowDownloadProgress(done, kTotal);
      pause(std::chrono::milliseconds(20));
    }
    for (double p = 91; p <= 100 && !stopping(); p += 1) view.ShowInstallProgress(p);
    if (const char* box = std::getenv("KROVLIN_TEST_FLOW_BOX"); box && *box) {
      LOG(INFO) << " scripted install: showing message box " << box;
      view.ShowMessageBox(static_cast<MessageKind>(std::atoi(box)));
      LOG(INFO) << " scripted install: message box closed, " << (stopping() ? "stopped" : "going on");
      if (stopping()) return RunOutcome::Stopped;
    }
    LOG(INFO) << " scripted install: progress reported, waiting for the gate";
    const char* gate = std::getenv("KROVLIN_TEST_FLOW_GATE");
    while (gate && *gate && !stopping() && GetFileAttributesA(gate) == INVALID_FILE_ATTRIBUTES)
      pause(std::chrono::milliseconds(200));
    if (stopping()) {
      LOG(INFO) << " scripted install: stopped";
      return RunOutcome::Stopped;
    }
    view.StopCarousel();
    view.EndInstall();
    LOG(INFO) << " scripted install: ended";
    return RunOutcome::Installed;
  }

  void RequestStop() override {
    std::lock_guard<std::mutex> lock(lock_);
    stop_ = true;
    wake_.notify_all();
  }

 private:
  bool stopping() {
    std::lock_guard<std::mutex> lock(lock_);
    return stop_;
  }
  void pause(std::chrono::milliseconds ms) {
    std::unique_lock<std::mutex> lock(lock_);
    wake_.wait_for(lock, ms, [this] { return stop_; });
  }

  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
};

}  // namespace

void HoldRecordForTest() {
  if (gateOpen("KROVLIN_TEST_RECORD_GATE")) return;
  LOG(INFO) << " product record held until the test's gate opens";
  while (!gateOpen("KROVLIN_TEST_RECORD_GATE")) Sleep(200);
}

// The waits of a test's download failures, shortened: KROVLIN_TEST_RETRY_WAITS_MS (the
// unattended run's waits before its retries, comma-separated) and KROVLIN_TEST_STALL_MS (how
// long a download may go without a new byte). True when either was given.
bool shortenedWaits(InstallSettings& settings) {
  bool given = false;
  if (const char* waits = std::getenv("KROVLIN_TEST_RETRY_WAITS_MS"); waits && *waits) {
    settings.retryWaitsMs.clear();
    for (const char* at = waits; *at;) {
      char* end = nullptr;
      settings.retryWaitsMs.push_back(static_cast<uint32_t>(std::strtoul(at, &end, 10)));
      at = *end == ',' ? end + 1 : end + std::strlen(end);
    }
    given = true;
  }
  if (const char* stall = std::getenv("KROVLIN_TEST_STALL_MS"); stall && *stall) {
    settings.stallLimitMs = static_cast<uint32_t>(std::strtoul(stall, nullptr, 10));
    given = true;
  }
  if (given) LOG(INFO) << " install flow: " << settings.retryWaitsMs.size() << " retry waits, stall after "
                       << settings.stallLimitMs << " ms";
  return given;
}

InstallFlow ChooseInstallFlow(InstallFlow shipped) {
  const char* choice = std::getenv("KROVLIN_TEST_INSTALL_FLOW");
  InstallSettings settings = DefaultInstallSettings();
  const bool shortened = shortenedWaits(settings);
  if (choice && std::string(choice) == "loopback") {
    LOG(INFO) << " install flow: shipped, on the loopback network";
    settings.isConnected = [] { return true; };
    return MakeInstallFlow(settings);
  }
  if (!choice || std::string(choice) != "scripted") return shortened ? MakeInstallFlow(settings) : shipped;
  LOG(INFO) << " install flow: scripted stand-in";
  InstallFlow flow;
  flow.makeChecks = [](CConfigure&) { return std::make_unique<scripted::PassingChecks>(stopGatedService); };
  flow.makeRun = [](CConfigure&) { return std::make_unique<ScriptedRun>(); };
  return flow;
}
