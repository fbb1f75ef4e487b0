#include "engine/DownLoadImpl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <easylogging++.h>

#include "engine/CDownloader.h"
#include "engine/ChunkedHash.h"
#include "engine/DownloadRecord.h"
#include "engine/FuntionImpl_Url.h"
#include "platform/Connection.h"
#include "platform/File.h"
#include "platform/Md5.h"
#include "platform/Thread.h"
#include "platform/Utf8.h"

namespace {

constexpr double kMiB = 1048576.0;
// Reported when an open file cannot be positioned at its start (the system's "seek error").
constexpr uint32_t ERROR_CODE_SEEK = 25;

// "%.1fMB/s" for the average, "%.1f MB/s" (with a blank) for the rate range.
std::string formatRate(double value, bool blank) {
  char text[64];
  if (blank) {
    std::snprintf(text, sizeof text, "%.1f MB/s", value);
  } else {
    std::snprintf(text, sizeof text, "%.1fMB/s", value);
  }
  return text;
}

}  // namespace

const char* describe(DownloadFailure failure) {
  switch (failure) {
    case DownloadFailure::None: return "none";
    case DownloadFailure::NoLength: return "no length";
    case DownloadFailure::ErrorStatus: return "error status";
    case DownloadFailure::CannotOpenFile: return "file cannot be opened";
    case DownloadFailure::RangeRefused: return "range refused";
    case DownloadFailure::Incomplete: return "incomplete";
    case DownloadFailure::Stopped: return "stopped";
    case DownloadFailure::EmptyFile: return "empty file";
    case DownloadFailure::CertificateUntrusted: return "certificate not trusted";
    case DownloadFailure::CertificateNameMismatch: return "certificate names another host";
    case DownloadFailure::TlsHandshake: return "TLS handshake failed";
    case DownloadFailure::FileChanged: return "file changed on the server";
    case DownloadFailure::EncodedAnswer: return "encoded answer";
    case DownloadFailure::DiskFull: return "disk full";
    case DownloadFailure::FileTooLarge: return "file too large for the file system";
    case DownloadFailure::WriteError: return "write error";
  }
  return "unknown";
}

CDownLoadImpl::CDownLoadImpl(IEngineEvents* events, IDownloadProgressReceiver* receiver, DownloadSettings settings)
    : events_(events ? events : &logEvents_), receiver_(receiver), settings_(std::move(settings)) {
  if (!settings_.isConnected) settings_.isConnected = &qv::platform::isConnected;
  if (!settings_.proxies) settings_.proxies = qv::platform::systemProxyFinder();
}

void CDownLoadImpl::requestStop() {
  stopRequested_ = true;
  // Only the requests end here; the download's own thread sees the flag and stops the driver.
  std::lock_guard<std::mutex> lock(currentMutex_);
  if (current_) current_->abortTransfers();
}

int CDownLoadImpl::SuperDownloadFile(std::wstring address, std::wstring path, std::wstring /*md5*/) {
  lastFailure_ = DownloadFailure::None;
  lastSystemError_ = 0;
  lastBytesNeeded_ = lastBytesFree_ = -1;
  // UTF-8 inside the engine: any path the user has, in any script, stays intact. The address
  // is converted here once and handed on; the download's prober owns it from then on.
  std::string url = qv::platform::toUtf8(address);
  const std::string file = qv::platform::toUtf8(path);
  const std::string taskInfo = file + ".xml";
  const bool cdn = FuntionImpl::IsCdnUrl(url);

  TransferOptions options;
  options.caFile = settings_.caFile;
  options.connectTimeoutS = settings_.connectTimeoutS;
  options.silenceTimeoutS = settings_.silenceTimeoutS;
  options.probeTimeoutS = settings_.probeTimeoutS;
  options.proxies = settings_.proxies;
  options.httpsOnly = settings_.httpsOnly;
  options.makeOutput = settings_.makeOutput;
  options.freeSpace = settings_.freeSpace;
  options.keepTaskFileWhenComplete = settings_.keepTaskFileWhenComplete;
  options.maxConnections = settings_.maxWorkers;
  if (settings_.expectedSize > 0 && settings_.expectedSize < options.maxContentLength / 2)
    options.maxContentLength = 2 * settings_.expectedSize;
  auto downloader = std::make_unique<CDownloader>(url, file, taskInfo, settings_.workers, options);
  for (const std::wstring& mirror : mirrors_) {
    const std::string m = qv::platform::toUtf8(mirror);
    if (m != url) downloader->addMirror(m);
  }
  {
    std::lock_guard<std::mutex> lock(currentMutex_);
    current_ = downloader.get();
  }
  // Every way out lets the driver end before the downloader goes, and forgets it first.
  struct Release {
    CDownLoadImpl& self;
    ~Release() {
      std::lock_guard<std::mutex> lock(self.currentMutex_);
      self.current_ = nullptr;
    }
  } release{*this};
  if (stopRequested_) downloader->abortTransfers();

  const int64_t total = [&] {
    const errorcode init = downloader->downloadInit();
    return init == ERR_OK && !stopRequested_ ? downloader->contentLength() : -1;
  }();
  lastBytesNeeded_ = downloader->bytesNeeded();
  lastBytesFree_ = downloader->bytesFree();
  if (total < 0) {
    downloader->stop();
    downloader->waitDriver();
    lastFailure_ = stopRequested_ ? DownloadFailure::Stopped : downloader->failure();
    LOG(INFO) << " Download failed: " << describe(lastFailure_);
    return kFailed;
  }
  downloader->start();

  uint32_t lastTick = qv::platform::tickCount();
  int64_t lastBytes = 0;
  uint32_t failedAtLastBytes = 0;  // failed requests counted when a new byte last arrived
  bool noSpeedReported = false;
  double lowestRate = 102400.0;
  double highestRate = 0.0;
  const CDownloader::Progress& progress = downloader->getProgress();
  bool reported = false;
  uint32_t reportTick = 0;
  int64_t reportedBytes = -1;
  auto report = [&](int64_t bytes) {
    if (!receiver_) return;
    receiver_->ShowDownloadProgress(std::min(bytes, total), total);
    reported = true;
    reportTick = qv::platform::tickCount();
    reportedBytes = bytes;
  };

  int result = 0;  // 0 while the download runs on
  while (result == 0) {
    if (stopRequested_) {
      result = kFailed;
      break;
    }
    if (!settings_.isConnected()) {
      result = kNoConnection;
      break;
    }

    // Bytes received, not bytes written: writes come in batches, the network does not.
    const int64_t bytes = progress.receivedBytes.load();
    const uint32_t tick = progress.sampleTick.load();
    // Ticks are 32-bit; the signed difference is right across a wrap.
    const int64_t sinceLast = static_cast<int32_t>(tick - lastTick);
    if (bytes > lastBytes) {
      if (sinceLast > 0) {
        const double rate = (static_cast<double>(bytes - lastBytes) / 1024 / 1024) / (static_cast<double>(sinceLast) / 1000);
        if (rate > highestRate) highestRate = rate;
        if (rate < lowestRate) lowestRate = rate;
      }
      lastBytes = bytes;
      lastTick = tick;
      failedAtLastBytes = static_cast<uint32_t>(progress.failedRequests.load());
    } else if (bytes == lastBytes) {
      if (sinceLast >= settings_.noSpeedEventMs && !noSpeedReported) {
        noSpeedReported = true;
        events_->send("DownloaderInfo00", "NoDownloadSpeed", "", false);
      }
      if (sinceLast >= settings_.stallLimitMs) {
        result = kStalled;
        break;
      }
    }

    // Only requests that failed count: a slow server that delivers is no reason to leave it.
    // Three failures per range fetched in parallel; a range split between workers counts as
    // one range per worker.
    const uint32_t failed = static_cast<uint32_t>(progress.failedRequests.load());
    const uint32_t ranges = static_cast<uint32_t>(downloader->rangeCount());
    if (cdn && failed > 3 * ranges) {
      LOG(INFO) << " ---cdn fail:" << failed << " > 3 * " << ranges;
      result = kTooManyRequests;
      break;
    }
    // A host that refuses everything: three failures per worker since the last byte came,
    // however many ranges the file has. The back-off between a worker's failures would let
    // a large file's count above reach the stall limit first.
    const uint32_t inARow = failed - failedAtLastBytes;
    const uint32_t workers = static_cast<uint32_t>(std::max(settings_.workers, 1));
    if (cdn && inARow > 3 * workers) {
      LOG(INFO) << " ---cdn fail:" << inARow << " failed requests since the last byte > 3 * " << workers
                << " workers";
      result = kTooManyRequests;
      break;
    }
    if (downloader->getState() == CDownloader::STATE_STOPPING) break;
    // Bytes as they arrive, never backwards (a batch that could not be written is fetched
    // again, and the display waits for it).
    const int64_t shown = std::max(progress.arrivedBytes.load(), reportedBytes);
    if (!reported || (shown != reportedBytes &&
                      qv::platform::tickDiff(qv::platform::tickCount(), reportTick) >= settings_.progressEveryMs))
      report(shown);
    qv::platform::sleepMs(settings_.passPauseMs);
  }
  if (result != 0) downloader->stop();
  downloader->waitDriver();
  downloader->updateProgress();
  LOG(INFO) << " Connections: at most " << downloader->connectionPeak() << " fetching at once, "
            << downloader->connectionTarget() << " kept at the end";
  // Judged from the file itself, not from the counts: every range written to its end and the
  // file exactly the probed length.
  if (result == 0) result = downloader->complete() ? kComplete : kFailed;
  // The last report carries the final count: the whole file when it is complete.
  report(result == kComplete ? total : std::max(progress.arrivedBytes.load(), reportedBytes));
  // A failed write ends the download, whatever the watch said meanwhile: its own reason.
  if (result != kComplete && downloader->systemError() != 0 && !stopRequested_) result = kFailed;
  if (result == kFailed) {
    lastFailure_ = stopRequested_ ? DownloadFailure::Stopped : downloader->failure();
    lastSystemError_ = downloader->systemError();
    LOG(INFO) << " Download failed: " << describe(lastFailure_);
    if (lastSystemError_ != 0)
      LOG(INFO) << " Write error " << lastSystemError_ << ": " << qv::platform::systemErrorText(lastSystemError_);
    return kFailed;
  }
  if (result != kComplete) return result;
  if (!downloader->isWorked()) return kComplete;

  // Average: bytes per second to MiB/s, truncated to two decimals.
  const double average = std::floor(static_cast<double>(downloader->averageSpeed()) / kMiB * 100.0) / 100.0;
  const std::string averageText = formatRate(average, false);
  LOG(INFO) << " Average speed: " << averageText;
  events_->send("DownloadSpeed", cdn ? "CDN" : "Server", averageText, false);
  events_->send("DownloaderInfo", "TotalRequestTimes", std::to_string(progress.requestTimes.load()), false);
  const std::string lowest = formatRate(lowestRate, true);
  const std::string highest = formatRate(highestRate, true);
  events_->send("DownloaderInfo00", "DownloadRateMin", lowest, false);
  events_->send("DownloaderInfo00", "DownloadRateMax", highest, false);
  LOG(INFO) << " Download speed range " << lowest << " - " << highest;
  return kComplete;
}

int CDownLoadImpl::checkMD5(std::wstring path, std::wstring md5, std::wstring md5Extra, std::wstring version) {
  const std::string file = qv::platform::toUtf8(path);
  qv::platform::InputFile in;
  if (const uint32_t rc = in.open(file)) {
    LOG(INFO) << " [Error] : Error opening file " << file << " ErrorCode " << rc;
    return rc == 1 ? 0 : static_cast<int>(rc);
  }
  return checkMD5(in, std::move(path), std::move(md5), std::move(md5Extra), std::move(version));
}

int CDownLoadImpl::checkMD5(qv::platform::InputFile& in, std::wstring path, std::wstring md5, std::wstring md5Extra,
                            std::wstring version) {
  const std::string file = qv::platform::toUtf8(path);
  // A failure's code is never 1, which would read as a match.
  auto failure = [](uint32_t code) { return code == 1 ? 0 : static_cast<int>(code); };
  if (!in.rewind()) return failure(ERROR_CODE_SEEK);

  qv::platform::Md5 md;
  if (const uint32_t rc = md.acquire()) {
    LOG(INFO) << " CryptAcquireContext failed: " << rc;
    return failure(rc);
  }
  if (const uint32_t rc = md.create()) {
    std::printf("CryptCreateHash failed: %u\n", rc);
    return failure(rc);
  }
  // Fixed-size chunks: the memory needed does not grow with the file.
  const ChunkedHashResult hashed = hashFileChunks(in, md);
  if (hashed.step == ChunkedHashResult::READ) {
    std::printf("ReadFile failed: %d\n", static_cast<int>(hashed.code));
    return failure(hashed.code);
  }
  if (hashed.step == ChunkedHashResult::HASH) {
    std::printf("CryptHashData failed: %d\n", static_cast<int>(hashed.code));
    return failure(hashed.code);
  }
  qv::platform::Md5::Digest digest{};
  if (const uint32_t rc = md.finish(digest)) {
    LOG(INFO) << " CryptGetHashParam failed: " << rc;
    return 0;
  }
  char hex[33];
  for (size_t i = 0; i < digest.size(); ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  const std::string digestText(hex, 32);
  LOG(INFO) << " MD5 hash of file " << file << " is " << digestText;

  // A record that cannot be written only costs a later run the reuse of this download.
  if (!downloadrecord::WriteRecord(file, version, digestText))
    LOG(INFO) << " [Error]: " << "cannot write " << file << ".db";
  // Configured digests may be written in upper case or with blanks around them.
  return (downloadrecord::DigestEquals(digestText, md5) || downloadrecord::DigestEquals(digestText, md5Extra)) ? 1 : 0;
}
