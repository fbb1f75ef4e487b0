// Downloads one file with the engine while watching it from the calling thread, and checks a
// downloaded file's MD5 digest.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/DownloadFailure.h"
#include "engine/DownloadProgressReceiver.h"
#include "engine/EngineEvents.h"
#include "platform/File.h"
#include "platform/Proxy.h"

class CDownloader;

// Knobs of one download; the defaults are the installer's.
struct DownloadSettings {
  int workers = 10;                 // connections at the start
  int maxWorkers = 32;              // connections it may grow to while more go faster
  std::string caFile;               // extra trusted certificates (PEM), for private servers
  uint32_t noSpeedEventMs = 3000;   // "NoDownloadSpeed" after this long without a new byte
  uint32_t stallLimitMs = 30000;    // result -3 after this long without a new byte
  uint32_t passPauseMs = 5;         // pause between two passes of the supervision loop
  bool (*isConnected)() = nullptr;  // connection check; null: the system's
  int64_t expectedSize = 0;         // the product record's size when it gives one; bounds the length
  long connectTimeoutS = 10;        // per connection
  long silenceTimeoutS = 20;        // a request that receives nothing for this long ends
  long probeTimeoutS = 25;          // a length probe ends after this long
  uint32_t progressEveryMs = 50;    // at most one progress report per this long
  std::shared_ptr<qv::platform::ProxyFinder> proxies;  // null: the system's settings
  bool httpsOnly = false;           // secure addresses only (release builds)
  bool keepTaskFileWhenComplete = true;  // false: a complete download removes its task file
  // The output file object and the free-space query; null: the real ones (TransferOptions).
  std::function<std::unique_ptr<qv::platform::OutputFile>()> makeOutput;
  std::function<bool(const std::string& folder, int64_t* bytes)> freeSpace;
};

class CDownLoadImpl {
 public:
  // Results of SuperDownloadFile.
  static constexpr int kComplete = 1;
  static constexpr int kFailed = -1;
  static constexpr int kNoConnection = -2;
  static constexpr int kStalled = -3;
  static constexpr int kTooManyRequests = -4;

  // events: where analytics events go (null: the log). receiver: gets the progress (may be null).
  explicit CDownLoadImpl(IEngineEvents* events = nullptr, IDownloadProgressReceiver* receiver = nullptr,
                         DownloadSettings settings = {});

  void setProgressReceiver(IDownloadProgressReceiver* receiver) { receiver_ = receiver; }
  // Other addresses of the same file, asked beside the one each download is given; a mirror
  // that serves another length or version is left out, one that fails is given up.
  void setMirrors(std::vector<std::wstring> mirrors) { mirrors_ = std::move(mirrors); }

  // Downloads address into path, resuming from path + ".xml". md5 is not used here.
  // 1 complete; -1 set-up failed or incomplete; -2 no connection; -3 no new byte for 30 s;
  // -4 too many requests on a content-delivery address.
  int SuperDownloadFile(std::wstring address, std::wstring path, std::wstring md5);

  // Ends a running SuperDownloadFile from any thread: it returns -1 (Stopped) within about a
  // second and leaves its task file to resume from. The stop holds for every later call on
  // this object too; a new download takes a new object.
  void requestStop();
  // Why the last SuperDownloadFile returned -1 (None after any other result).
  DownloadFailure lastFailure() const { return lastFailure_; }
  // For a write failure: the system's error code (0 when set-up found too little room), and
  // what set-up's room check found (bytes still to write, bytes free; -1 when not checked).
  uint32_t lastSystemError() const { return lastSystemError_; }
  int64_t lastBytesNeeded() const { return lastBytesNeeded_; }
  int64_t lastBytesFree() const { return lastBytesFree_; }

  // 1 when the file's digest equals md5 or md5Extra, 0 when it equals neither, else the
  // system's error code of the failing step. Writes path + ".db": version "###" digest.
  // Digests compare as hexadecimal text, without letter case or surrounding blanks.
  int checkMD5(std::wstring path, std::wstring md5, std::wstring md5Extra, std::wstring version);
  // The same through a file the caller has already opened (and keeps open), so the bytes
  // checked are the bytes the caller goes on to use. path names the record only.
  int checkMD5(qv::platform::InputFile& in, std::wstring path, std::wstring md5, std::wstring md5Extra,
               std::wstring version);

 private:
  IEngineEvents* events_;
  IDownloadProgressReceiver* receiver_;
  std::vector<std::wstring> mirrors_;
  DownloadSettings settings_;
  LogEngineEvents logEvents_;
  DownloadFailure lastFailure_ = DownloadFailure::None;
  uint32_t lastSystemError_ = 0;
  int64_t lastBytesNeeded_ = -1;
  int64_t lastBytesFree_ = -1;
  std::atomic<bool> stopRequested_{false};
  std::mutex currentMutex_;
  CDownloader* current_ = nullptr;  // the download under way, for requestStop
};
