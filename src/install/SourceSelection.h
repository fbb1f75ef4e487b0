// Chooses the address the product installer is downloaded from: the first server address,
// the first content-delivery address, or the address that received most in a short test
// download of every candidate at the same time, each cut the same time after its transfer
// started. Every request goes through the proxy the download itself will use. The rules it
// decides by (which measured address wins: BestMeasurement) are in install/SourceSelectionRules.h.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "install/InstallSettings.h"
#include "install/InstallView.h"
#include "install/StopSignal.h"
#include "platform/Proxy.h"

struct TransferOptions;

class CConfigure;
class IEngineEvents;

class SourceSelection {
 public:
  SourceSelection(const CConfigure& config, InstallView& view, IEngineEvents& events, const InstallSettings& settings,
                  StopSignal& stop);

  // The extra address named by the product page (an http(s) address that answers a header
  // probe), or empty.
  std::wstring GetPageDownloadUrl();

  // The chosen address, or empty after message kind UrlFail has been shown (also when the
  // work folder is missing during a measurement, then without a message).
  std::wstring checkRemotePath(std::vector<std::wstring> addresses, int type);

 private:
  std::wstring measure(const std::vector<std::wstring>& addresses, const std::wstring& folder, bool forbid);
  TransferOptions transferOptions() const;

  const CConfigure& config_;
  InstallView& view_;
  IEngineEvents& events_;
  const InstallSettings& settings_;
  StopSignal& stop_;
  std::shared_ptr<qv::platform::ProxyFinder> proxies_;
};
