// The install checks of the scripted window tests: the product is not running and the typed
// folder is taken as it is. How the service stop behaves is the test's to say (by default it
// returns at once).
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "install/InstallFlow.h"

namespace scripted {

class PassingChecks : public PreInstallChecks {
 public:
  using ServiceStop = std::function<void(const StopSignal&)>;

  explicit PassingChecks(ServiceStop stopService = {}) : stopService_(std::move(stopService)) {}

  bool AppIsRunning(InstallView&) override { return true; }
  bool CheckInstallDir(InstallView&, const std::wstring& typedFolder, std::wstring& finalFolder) override {
    finalFolder = typedFolder;
    return true;
  }
  void StopProductService(const StopSignal& stop) override {
    if (stopService_) stopService_(stop);
  }

 private:
  ServiceStop stopService_;
};

}  // namespace scripted
