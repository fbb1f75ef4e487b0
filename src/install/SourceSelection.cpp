#include "install/SourceSelection.h"

#include <memory>
#include <optional>
#include <thread>

#include <easylogging++.h>

#include "engine/CDownloader.h"
#include "engine/CLibcurlTool.h"
#include "engine/DownloadRecord.h"
#include "engine/EngineEvents.h"
#include "engine/FuntionImpl_Url.h"
#include "install/InstallDecisions.h"
#include "install/PingUrl.h"
#include "install/ProductRegistry.h"
#include "platform/Utf8.h"
#include "product/CConfigure.h"

namespace {

constexpr int64_t kPageLimit = 200000;

// One candidate under test: its ping on one thread, its test download on another.
struct Probe {
  std::string url;
  std::string file;
  std::unique_ptr<CDownloader> downloader;
  bool started = false;
  int ping = -2;
  std::thread pingThread;
  std::thread setupThread;
};

}  // namespace

SourceSelection::SourceSelection(const CConfigure& config, InstallView& view, IEngineEvents& events,
                                 const InstallSettings& settings, StopSignal& stop)
    : config_(config), view_(view), events_(events), settings_(settings), stop_(stop) {}

std::wstring SourceSelection::GetPageDownloadUrl() {
  if (config_.Cnet_download_url.empty()) return {};
  TransferOptions options;
  options.caFile = settings_.caFile;
  TransferSignals signals;
  const StopSignal::Hook cut(stop_, [&signals] { signals.abortAll(); });
  CLibcurlTool tool(options, &signals);
  std::vector<char> page(kPageLimit, '\0');
  tool.requestContent(qv::platform::toUtf8(config_.Cnet_download_url), 0, kPageLimit, page.data());
  const std::string text(page.data());
  const std::string url = installrules::ExtractPageDownloadUrl(text);
  if (url.empty() || stop_.requested()) return {};
  std::vector<char> headers(CLibcurlTool::kHeaderTextLimit, '\0');
  if (tool.requestHeaders(url, headers.data()) != CURLE_OK || stop_.requested()) return {};
  return qv::platform::fromUtf8(url);
}

std::wstring SourceSelection::checkRemotePath(std::vector<std::wstring> addresses, int type) {
  const bool forbid = FuntionImpl::isForbidCDN(config_.Software_name);
  LOG(INFO) << " isForbidCDN: " << (forbid ? 1 : 0);

  if (type == 1 || type == 2) {
    for (const std::wstring& a : addresses) {
      if (FuntionImpl::IsCdnUrl(a) == (type == 2)) {
        LOG(INFO) << " UrlUsed: " << qv::platform::toUtf8(a);
        return a;
      }
    }
    LOG(INFO) << " checkRemotePath fail: " << -1;
    view_.ShowMessageBox(MessageKind::UrlFail);
    return {};
  }
  std::wstring folder;
  if (!view_.GetDownloadFolder(folder)) return {};
  return measure(addresses, folder, forbid);
}

std::wstring SourceSelection::measure(const std::vector<std::wstring>& addresses, const std::wstring& folder,
                                      bool forbid) {
  // Every candidate is pinged and test-downloaded at the same time, so the measurement
  // costs its fixed seconds whatever the number of addresses.
  const size_t n = addresses.size();
  std::vector<Probe> probes(n);
  std::vector<bool> skipped(n, false);
  for (size_t i = 0; i < n; ++i) {
    Probe& p = probes[i];
    p.url = qv::platform::toUtf8(addresses[i]);
    if (FuntionImpl::IsCdnUrl(p.url) && forbid) {
      skipped[i] = true;
      continue;
    }
    p.file = qv::platform::toUtf8(folder) + "temp" + std::to_string(i);
    downloadrecord::deleteDownload(p.file);
    TransferOptions options;
    options.caFile = settings_.caFile;
    p.downloader = std::make_unique<CDownloader>(p.url, p.file, p.file + ".xml", 3, options);
  }
  // A stop cuts the probes and test downloads where they are, their set-up included.
  std::optional<StopSignal::Hook> cut;
  cut.emplace(stop_, [&probes] {
    for (Probe& p : probes) {
      if (p.downloader) p.downloader->abortTransfers();
    }
  });
  for (size_t i = 0; i < n; ++i) {
    Probe& p = probes[i];
    if (skipped[i]) continue;
    const std::string host = installrules::HostOfAddress(p.url);
    HANDLE stopEvent = stop_.event();
    p.pingThread = std::thread([&p, host, stopEvent, this] {
      p.ping = settings_.ping ? settings_.ping(host, stopEvent)
                              : FuntionImpl::PingUrl(host, settings_.pingLimitMs, stopEvent);
    });
    p.setupThread = std::thread([&p] {
      if (p.downloader->downloadInit() != ERR_OK) return;
      p.downloader->start();
      p.started = true;
    });
  }

  const uint32_t seconds = settings_.measureSeconds == 0 ? 1 : settings_.measureSeconds;
  for (uint32_t i = 1; i <= seconds && stop_.sleep(1000); ++i) {
    view_.ShowInstallProgress(static_cast<float>(static_cast<double>(i) * 10.0 / seconds));
  }

  // Every probe has been set up or cut: the downloaders may go.
  for (Probe& p : probes) {
    if (p.setupThread.joinable()) p.setupThread.join();
  }
  cut.reset();

  std::vector<installrules::Measurement> results(n);
  std::vector<int64_t> record;
  for (size_t i = 0; i < n; ++i) {
    Probe& p = probes[i];
    if (skipped[i]) continue;
    if (p.setupThread.joinable()) p.setupThread.join();
    if (p.pingThread.joinable()) p.pingThread.join();
    if (p.downloader) {
      const int64_t bytes = p.started ? p.downloader->getProgress().downloadedBytes.load() : 0;
      p.downloader->stop();
      p.downloader->waitDriver();
      p.downloader.reset();
      if (p.started) {
        LOG(INFO) << " UrlDownloaded " << i << " " << bytes;
        results[i] = {true, p.ping, bytes};
        record.push_back(p.ping);
        record.push_back(bytes);
      }
    }
    downloadrecord::deleteDownload(p.file);
  }
  view_.ShowInstallProgress(10.0);

  const int best = installrules::BestMeasurement(results);
  if (best < 0 || stop_.requested()) {
    LOG(INFO) << " checkRemotePath fail: " << -1;
    if (!stop_.requested()) view_.ShowMessageBox(MessageKind::UrlFail);
    return {};
  }
  events_.send("DownloaderInfo", "UrlUsed", std::string(1, static_cast<char>('1' + best)), false);
  LOG(INFO) << " UrlUsed: " << qv::platform::toUtf8(addresses[best]);
  const std::string label = installrules::PingAndSizeLabel(record);
  events_.send("Test", "PingAndSize", label, false);
  LOG(INFO) << " GA_PingAndSize: " << label;
  return addresses[best];
}
