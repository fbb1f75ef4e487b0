// The checks before a run on this machine: the product's process, the install drive's free
// space, the install folder, restart-pending renames, the product's service.
#pragma once

#include <string>

#include "install/InstallFlow.h"
#include "install/InstallSettings.h"

class CConfigure;
class IEngineEvents;

class PreInstallChecksWin final : public PreInstallChecks {
 public:
  static constexpr unsigned long long kMinimumFreeBytes = 314572800;  // more than this is needed

  PreInstallChecksWin(const CConfigure& config, InstallSettings settings, IEngineEvents& events);

  bool AppIsRunning(InstallView& view) override;
  bool CheckInstallDir(InstallView& view, const std::wstring& typedFolder, std::wstring& finalFolder) override;
  void StopProductService(const StopSignal& stop) override { StopProductServiceResult(stop); }

  bool HasEnoughDiskSpace(InstallView& view, const std::wstring& folder);
  // 0 stopped, nothing to stop or no longer waited for; 1 to 4: which step failed.
  int StopProductServiceResult(const StopSignal& stop);

 private:
  const CConfigure& config_;
  InstallSettings settings_;
  IEngineEvents& events_;
};
