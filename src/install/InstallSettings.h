// Knobs and seams of the install flow. The defaults are the shipped installer's; tests
// shorten the waits and replace the seams that would touch the machine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "install/DownloadRetry.h"
#include "install/InstallerVerificationRules.h"

#include "platform/Proxy.h"

class IEngineEvents;

struct InstallSettings {
  // Source measurement: seconds of test download (all addresses at once), ping bound.
  uint32_t measureSeconds = 4;
  uint32_t pingLimitMs = 20000;
  // Waiting for the product installer: cycles of one wait and one pause before the time-out.
  int installWaitCycles = 240;
  uint32_t installPollMs = 1000;
  // Waiting for the product service to stop, and the pauses between two looks.
  uint32_t serviceStopLimitMs = 30000;
  uint32_t servicePauseMinMs = 250;
  uint32_t servicePauseMaxMs = 2000;
  // Waits before the retries of a failed download that a view leaves to the run (/quiet).
  std::vector<uint32_t> retryWaitsMs = installrules::kUnattendedRetryWaitsMs;
  // A download without a new byte for this long ends as stalled.
  uint32_t stallLimitMs = 30000;
  // Extra trusted certificates (PEM) for the downloads; empty: the system's store.
  std::string caFile;
  // The signing keys one of which every product installer must be signed with.
  std::vector<installrules::KeyPin> signerKeyPins;
  // Bound of all revocation look-ups for the signing certificate together; an answer that
  // does not come in time does not hold up the install.
  uint32_t revocationTimeoutMs = 10000;

  // Download, product page and measurement addresses must be https (release builds).
  bool httpsOnly = false;

  // Which proxy each request goes through, the same for every request of the run; null: the
  // system's settings.
  std::shared_ptr<qv::platform::ProxyFinder> proxies;

  // Seams. Null: the system's.
  // The ping of a host; stopEvent (a HANDLE) is set when the run is stopped.
  std::function<int(const std::string& host, void* stopEvent)> ping;
  std::function<bool(const std::wstring& drive, uint64_t& available)> freeSpace;
  bool (*isConnected)() = nullptr;
  // Where events go; null: the analytics client.
  IEngineEvents* events = nullptr;
};
