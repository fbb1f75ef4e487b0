#include "install/SourceSelection.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <easylogging++.h>

#include "engine/CDownloader.h"
#include "engine/CLibcurlTool.h"
#include "engine/DownloadRecord.h"
#include "engine/EngineEvents.h"
#include "engine/FuntionImpl_Url.h"
#include "install/PingUrl.h"
#include "install/ProductRegistry.h"
#include "install/SourceSelectionRules.h"
#include "platform/Ticks.h"
#include "platform/Utf8.h"
#include "product/CConfigure.h"

namespace {

constexpr int64_t kPageLimit = 200000;
// While the test downloads run, the bar moves and a stop is looked for this often.
constexpr uint32_t kLookEveryMs = 250;

// What the test downloads share: each reports its end; a stop ends every wait at once.
struct Cut {
  std::mutex m;
  std::condition_variable cv;
  bool stop = false;
  size_t running = 0;
};

// One candidate under test: its ping on one thread, its test download on another. The
// fields below the threads are written under Cut::m once the threads run.
struct Probe {
  std::string url;
  std::string file;
  int ping = -2;
  std::thread pingThread;
  std::thread testThread;
  CDownloader* downloader = nullptr;  // while it lives, for a stop
  bool started = false;
  bool ended = false;
  std::chrono::steady_clock::time_point startedAt;
  // Of a test download that ran its whole window.
  bool measured = false;
  int64_t bytes = 0;
  uint32_t setUpMs = 0;
  uint32_t windowMs = 0;
};

// Sets up the test download, lets it transfer for window, takes the bytes that arrived
// (received, not yet written: writes come in batches) and ends it. Every candidate is cut
// the same time after its own transfer started, however long its set-up took.
void runTest(Probe& p, Cut& cut, const TransferOptions& options, std::chrono::milliseconds window) {
  using Clock = std::chrono::steady_clock;
  downloadrecord::deleteDownload(p.file);
  const uint32_t begin = qv::platform::tickCount();
  auto d = std::make_unique<CDownloader>(p.url, p.file, p.file + ".xml", 3, options);
  {
    std::lock_guard<std::mutex> lock(cut.m);
    p.downloader = d.get();
    if (cut.stop) d->abortTransfers();
  }
  const bool ready = d->downloadInit() == ERR_OK;
  {
    std::unique_lock<std::mutex> lock(cut.m);
    if (ready && !cut.stop) {
      d->start();
      p.started = true;
      p.startedAt = Clock::now();
      p.setUpMs = qv::platform::tickDiff(qv::platform::tickCount(), begin);
      const bool stopped = cut.cv.wait_until(lock, p.startedAt + window, [&cut] { return cut.stop; });
      p.bytes = d->getProgress().receivedBytes.load();
      p.windowMs = static_cast<uint32_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - p.startedAt).count());
      p.measured = !stopped;
    }
    p.downloader = nullptr;
  }
  d->stop();
  d->waitDriver();
  d.reset();
  downloadrecord::deleteDownload(p.file);
  {
    std::lock_guard<std::mutex> lock(cut.m);
    p.ended = true;
    --cut.running;
  }
  cut.cv.notify_all();
}

}  // namespace

SourceSelection::SourceSelection(const CConfigure& config, InstallView& view, IEngineEvents& events,
                                 const InstallSettings& settings, StopSignal& stop)
    : config_(config),
      view_(view),
      events_(events),
      settings_(settings),
      stop_(stop),
      proxies_(settings.proxies ? settings.proxies : qv::platform::systemProxyFinder()) {}

TransferOptions SourceSelection::transferOptions() const {
  TransferOptions options;
  options.caFile = settings_.caFile;
  options.proxies = proxies_;
  options.httpsOnly = settings_.httpsOnly;
  return options;
}

std::wstring SourceSelection::GetPageDownloadUrl() {
  if (config_.Cnet_download_url.empty()) return {};
  if (!installrules::AddressAllowed(config_.Cnet_download_url, settings_.httpsOnly)) {
    LOG(INFO) << " Product page refused (not https): " << qv::platform::toUtf8(config_.Cnet_download_url);
    return {};
  }
  TransferSignals signals;
  const StopSignal::Hook cut(stop_, [&signals] { signals.abortAll(); });
  CLibcurlTool tool(transferOptions(), &signals);
  std::vector<char> page(kPageLimit, '\0');
  tool.requestContent(qv::platform::toUtf8(config_.Cnet_download_url), 0, kPageLimit, page.data());
  const std::string text(page.data());
  const std::string url = installrules::ExtractPageDownloadUrl(text);
  if (url.empty()) return {};
  std::vector<char> headers(CLibcurlTool::kHeaderTextLimit, '\0');
  if (tool.requestHeaders(url, headers.data()) != CURLE_OK) return {};
  return qv::platform::fromUtf8(url);
}

std::wstring SourceSelection::checkRemotePath(std::vector<std::wstring> addresses, int type) {
  // A plain address of a release build is a way in for whoever sits on the network path.
  for (auto it = addresses.begin(); it != addresses.end();) {
    if (installrules::AddressAllowed(*it, settings_.httpsOnly)) {
      ++it;
      continue;
    }
    LOG(INFO) << " Address refused (not https): " << qv::platform::toUtf8(*it);
    it = addresses.erase(it);
  }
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
  // costs its fixed seconds (after the slowest set-up) whatever the number of addresses.
  const size_t n = addresses.size();
  const std::chrono::milliseconds window(uint64_t{settings_.measureSeconds == 0 ? 1u : settings_.measureSeconds} *
                                         1000);
  const TransferOptions options = transferOptions();
  std::vector<Probe> probes(n);
  std::vector<bool> skipped(n, false);
  Cut cut;
  for (size_t i = 0; i < n; ++i) {
    Probe& p = probes[i];
    p.url = qv::platform::toUtf8(addresses[i]);
    if (FuntionImpl::IsCdnUrl(p.url) && forbid) {
      skipped[i] = true;
      continue;
    }
    p.file = qv::platform::toUtf8(folder) + "temp" + std::to_string(i);
    const std::string host = installrules::HostOfAddress(p.url);
    HANDLE stopEvent = stop_.event();
    p.pingThread = std::thread([&p, host, stopEvent, this] {
      p.ping = settings_.ping ? settings_.ping(host, stopEvent)
                              : FuntionImpl::PingUrl(host, settings_.pingLimitMs, stopEvent);
    });
    {
      std::lock_guard<std::mutex> lock(cut.m);
      ++cut.running;
    }
    p.testThread = std::thread([&p, &cut, &options, window] { runTest(p, cut, options, window); });
  }

  // The bar follows the share of the test time that has passed, over all candidates.
  auto barValue = [&] {
    const auto now = std::chrono::steady_clock::now();
    double sum = 0;
    size_t counted = 0;
    for (size_t i = 0; i < n; ++i) {
      if (skipped[i]) continue;
      ++counted;
      const Probe& p = probes[i];
      if (p.ended) {
        sum += 1.0;
      } else if (p.started) {
        sum += std::min(1.0, std::chrono::duration<double>(now - p.startedAt) / window);
      }
    }
    return counted == 0 ? 10.0 : std::floor(sum / static_cast<double>(counted) * 100.0) / 10.0;
  };
  double shown = 0.0;
  {
    std::unique_lock<std::mutex> lock(cut.m);
    while (cut.running > 0) {
      cut.cv.wait_for(lock, std::chrono::milliseconds(kLookEveryMs), [&cut] { return cut.running == 0; });
      if (stop_.requested() && !cut.stop) {
        cut.stop = true;
        for (Probe& p : probes) {
          if (p.downloader) p.downloader->abortTransfers();
        }
        cut.cv.notify_all();
      }
      const double v = barValue();
      if (v > shown && cut.running > 0) {
        shown = v;
        lock.unlock();
        view_.ShowInstallProgress(v);
        lock.lock();
      }
    }
  }

  std::vector<installrules::Measurement> results(n);
  std::vector<int64_t> record;
  for (size_t i = 0; i < n; ++i) {
    Probe& p = probes[i];
    if (p.testThread.joinable()) p.testThread.join();
    if (p.pingThread.joinable()) p.pingThread.join();
    if (skipped[i] || !p.started) continue;
    LOG(INFO) << " UrlDownloaded " << i << " " << p.bytes;
    LOG(INFO) << " UrlMeasured " << i << ": set-up " << p.setUpMs << " ms, cut after " << p.windowMs << " ms";
    results[i] = {p.measured, p.ping, p.bytes};
    record.push_back(p.ping);
    record.push_back(p.bytes);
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
