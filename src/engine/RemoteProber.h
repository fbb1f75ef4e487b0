// Asks the server about the remote file before any byte is fetched, and owns the download's
// address: the one given at first, replaced by the target of each redirect, so that after a
// probe it is the address libcurl last asked (CURLINFO_EFFECTIVE_URL). Every later request of
// the download goes there; the first address is never asked again.
#pragma once

#include <cstdint>
#include <string>

#include "engine/DownloadFailure.h"
#include "engine/HttpHeaders.h"
#include "engine/TransferOptions.h"

class RemoteProber {
 public:
  static constexpr int kMaxRedirects = 10;

  enum class RangeSupport { Unknown, Yes, No };

  // address: UTF-8, as the caller converted it once.
  RemoteProber(std::string address, TransferOptions options);
  RemoteProber(const RemoteProber&) = delete;
  RemoteProber& operator=(const RemoteProber&) = delete;

  // Requests end as soon as signals says the download is stopped.
  void setSignals(const TransferSignals* signals) { signals_ = signals; }

  // Probes from the current address on, following redirects; the file's length, or 0 when
  // the server gives no usable one (failure() then says why).
  int64_t probe();

  // The address every request goes to; stable between probes.
  const std::string& address() const { return address_; }
  // What the last probe found: 0 and Unknown until one succeeded.
  int64_t length() const { return length_; }
  RangeSupport ranges() const { return ranges_; }
  // The validators of the final answer, empty when it sent none.
  const std::string& etag() const { return etag_; }
  const std::string& lastModified() const { return lastModified_; }
  // What tells this version of the file from another (a strong ETag, else Last-Modified).
  const http_headers::Validator& validator() const { return validator_; }
  DownloadFailure failure() const { return failure_; }

 private:
  int64_t fail(DownloadFailure why);

  std::string address_;
  TransferOptions options_;
  const TransferSignals* signals_ = nullptr;
  int64_t length_ = 0;
  RangeSupport ranges_ = RangeSupport::Unknown;
  std::string etag_;
  std::string lastModified_;
  http_headers::Validator validator_;
  DownloadFailure failure_ = DownloadFailure::None;
};
