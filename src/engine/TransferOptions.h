// Settings and shared signals of one download's HTTP transfers.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/HttpHeaders.h"
#include "platform/File.h"
#include "platform/Proxy.h"
#include "platform/Ticks.h"

struct TransferOptions {
  std::string caFile;  // extra trusted certificates (PEM); empty: the system's store
  // A connection that is not made within this long fails.
  long connectTimeoutS = 10;
  // A request that receives nothing for this long ends; a segment keeps what it received.
  long silenceTimeoutS = 20;
  // A length probe (or a page request) ends after this long whatever happens.
  long probeTimeoutS = 25;
  // Lengths above this are refused at set-up: no real installer is that big, and a task per
  // MiB of a wrong length would be made in memory first.
  int64_t maxContentLength = int64_t{16} << 30;
  // Connections the download may grow to while more of them raise its rate; at most the
  // workers it starts with (no growth) when smaller.
  int maxConnections = 0;
  // Secure addresses only, also where a redirect points (release builds).
  bool httpsOnly = false;
  // Which proxy each address goes through; null: libcurl's own choice (its environment).
  std::shared_ptr<qv::platform::ProxyFinder> proxies;
  // Makes the output file object (not yet open); null: the real file. Tests make writes fail
  // or lose what was never flushed.
  std::function<std::unique_ptr<qv::platform::OutputFile>()> makeOutput;
  // What a complete download leaves of its task file. The installer keeps it, claiming every
  // byte, so that its next run reuses a verified download; a caller that has no use for it
  // has it removed, and then the end does not wait for the disk to hold the last bytes.
  bool keepTaskFileWhenComplete = true;
  // Bytes free on the disk of a folder (false: not known); null: the system's answer.
  std::function<bool(const std::string& folder, int64_t* bytes)> freeSpace;
};

// Written by the workers and the driver of one download, read by all of them.
struct TransferSignals {
  // Ends running requests early: the download is being stopped.
  std::atomic<bool> abort{false};
  // A server answered a range request with another range, or named another total.
  std::atomic<bool> rangeRefused{false};
  // A server answered a range request with the whole file (200): it ignores ranges.
  std::atomic<bool> rangesIgnored{false};
  // An answer came from another version of the file than the probe's (its validator differs,
  // or a 200 to If-Range): none of its bytes was written.
  std::atomic<bool> fileChanged{false};
  // An answer's body is not the file's bytes as they are (Content-Encoding), so asking again
  // cannot help.
  std::atomic<bool> encodedAnswer{false};
  // Set by the driver once ranges are ignored: one connection fetches the file, and its
  // request takes a whole-file answer, passing over the bytes the file holds already.
  std::atomic<bool> oneStream{false};
  // Body bytes taken and not yet written (the workers' write batches). Taken off before the
  // written position moves, so that the two never count a byte twice.
  std::atomic<int64_t> held{0};
  // The probed length, which every partial answer must name as its total (0: not known yet).
  std::atomic<int64_t> contentLength{0};
  // Body bytes taken from answers, written or not yet: the measure of a live transfer.
  std::atomic<int64_t> received{0};
  // Requests that failed outright: refused by the server (403, 429, 503), or with nothing
  // received for want of a connection (a secure one included). Slow or cut answers that
  // brought bytes do not count.
  std::atomic<int32_t> failedRequests{0};
  // Answers 429 and 503 to requests sent since the connection count was last lowered for
  // one (busyRound): the server wants fewer requests. Answers to requests sent before were
  // asked with the count that is already lowered.
  std::atomic<int32_t> busyAnswers{0};
  std::atomic<int32_t> busyRound{0};
  // The system's code of the first write (or flush) of the output file that failed; 0 while
  // none has. The download ends on it: asking for the same bytes again cannot help.
  std::atomic<uint32_t> writeError{0};

  // The first failure is the one reported; every running request ends at once.
  void failWrite(uint32_t code) {
    uint32_t none = 0;
    writeError.compare_exchange_strong(none, code != 0 ? code : 1);
    abortAll();
  }

  void abortAll() {
    {
      std::lock_guard<std::mutex> lock(waitMutex_);
      abort = true;
    }
    aborted_.notify_all();
  }
  // Running requests are over and the download goes on (it starts again from byte 0).
  void clearAbort() {
    std::lock_guard<std::mutex> lock(waitMutex_);
    abort = false;
  }
  // The probe's validator, which every ranged request sends in If-Range. Set by the driver
  // while no request runs; read by the workers for each request.
  void setValidator(http_headers::Validator v) {
    std::lock_guard<std::mutex> lock(validatorMutex_);
    validator_ = std::move(v);
  }
  http_headers::Validator validator() const {
    std::lock_guard<std::mutex> lock(validatorMutex_);
    return validator_;
  }
  // The first other version an answer showed (for the log); set once per change.
  void noteOtherVersion(const http_headers::Validator& v) {
    std::lock_guard<std::mutex> lock(validatorMutex_);
    if (!fileChanged.load()) otherVersion_ = v;
    fileChanged = true;
  }
  http_headers::Validator otherVersion() const {
    std::lock_guard<std::mutex> lock(validatorMutex_);
    return otherVersion_;
  }
  // Sleeps ms milliseconds unless the download is stopped first; false when it was.
  bool sleepUnlessAborted(uint32_t ms) {
    std::unique_lock<std::mutex> lock(waitMutex_);
    return !aborted_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return abort.load(); });
  }

  // No new request before this tick (a server asked us to wait, Retry-After).
  void pauseFor(uint32_t ms) {
    const uint32_t now = qv::platform::tickCount();
    const uint32_t until = now + ms;
    uint32_t cur = resumeTick_.load();
    do {
      // A running pause that lasts longer stays.
      if (paused_.load() && qv::platform::tickBefore(now, cur) && !qv::platform::tickBefore(cur, until)) return;
    } while (!resumeTick_.compare_exchange_weak(cur, until));
    paused_ = true;
  }
  bool pausedAt(uint32_t now) const { return paused_.load() && qv::platform::tickBefore(now, resumeTick_.load()); }

 private:
  std::atomic<uint32_t> resumeTick_{0};
  std::atomic<bool> paused_{false};
  std::mutex waitMutex_;
  std::condition_variable aborted_;
  mutable std::mutex validatorMutex_;
  http_headers::Validator validator_;
  http_headers::Validator otherVersion_;
};
