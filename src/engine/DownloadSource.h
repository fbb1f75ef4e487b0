// One address the file is fetched from. The download's own address (the prober's, after
// redirects) is the first; mirrors follow, each checked against it at set-up.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/HttpHeaders.h"

struct DownloadSource {
  DownloadSource(std::string a, http_headers::Validator v, bool m)
      : address(std::move(a)), validator(std::move(v)), mirror(m) {}

  const std::string address;  // where its requests go, after redirects
  // Its own answer's validator, which its ranged requests send in If-Range (mirrors only:
  // the first address's lives in the download's signals, which a new version changes).
  const http_headers::Validator validator;
  const bool mirror;
  // Body bytes written from its answers.
  std::atomic<int64_t> bytes{0};
  // Its requests in a row that brought nothing (refused, no connection, an error status).
  std::atomic<int32_t> failuresInARow{0};
  // Bytes per second of its last request that ended, from its first byte; -1: none yet.
  std::atomic<double> lastSpeed{-1};
  // Given up: no request goes there any more.
  std::atomic<bool> dropped{false};

  // True for the call that dropped it.
  bool drop() {
    bool was = false;
    return dropped.compare_exchange_strong(was, true);
  }
};
