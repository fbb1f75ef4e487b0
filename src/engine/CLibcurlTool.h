// The engine's HTTP(S) requests, on one libcurl easy handle that lives as long as the object.
// Options stay set on the handle between requests, so a worker that keeps one tool reuses
// its connection (and TLS session) for every segment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <curl/curl.h>

#include "engine/DownloadFailure.h"
#include "engine/TransferOptions.h"
#include "engine/TransferSink.h"
#include "platform/CurlHandles.h"

// Result of the engine's set-up operations.
enum errorcode {
  ERR_OK = 1,
  ERR_CONTENT_LENGTH_CHANGED = 2,
  ERR_TASKINFO_MISMATCH = 3,
  ERR_GET_CONTENT_LENGTH = 6,
  ERR_CREATE_THREADS = 7,
};

// What a length probe learnt from one answer.
struct ProbeAnswer {
  long status = 0;
  int64_t length = -1;      // Content-Length, -1 when absent
  int64_t rangeTotal = -1;  // total of Content-Range, -1 when absent
  std::string redirect;     // target of a redirect (3xx), resolved; empty otherwise
  std::string effectiveUrl; // the address libcurl asked (CURLINFO_EFFECTIVE_URL)
  std::string acceptRanges; // the fields as the answer gave them; empty when absent
  std::string etag;
  std::string lastModified;
  bool headerTooLong = false;
};

class CLibcurlTool {
 public:
  static constexpr size_t kHeaderTextLimit = 2000;      // size of requestHeaders' buffer
  static constexpr size_t kProbeHeaderLimit = 65536;    // a probe answer's header, whole

  // signals, when given, ends a running request as soon as the download is stopped.
  explicit CLibcurlTool(TransferOptions options = {}, const TransferSignals* signals = nullptr);
  ~CLibcurlTool();
  CLibcurlTool(const CLibcurlTool&) = delete;
  CLibcurlTool& operator=(const CLibcurlTool&) = delete;

  // Ranged GET of [first, last]; the answer goes to sink, which decides what it takes.
  CURLcode httpDownloadContent(const std::string& url, int64_t first, int64_t last, TransferSink* sink);
  // Of the last request: milliseconds from sending it to its first answer byte, and those
  // spent before sending it (connection and TLS set-up; about 0 on a kept connection).
  int64_t lastAnswerWaitMs() const { return answerWaitMs_; }
  int64_t lastSetUpMs() const { return setUpMs_; }
  // Header probe of url: a HEAD request, or with rangedGet a GET of its first byte (for
  // servers that refuse HEAD). The whole header is read; one beyond kProbeHeaderLimit is
  // reported, never cut.
  CURLcode probe(const std::string& url, bool rangedGet, ProbeAnswer* answer);
  // A HEAD request that follows redirects (at most maxRedirects, never from a secure address
  // to a plain one), only for the kept connection it leaves behind: to the host that serves
  // the file, whatever address it started from. Its answer is not used.
  // fresh: on a new connection even when one is kept, so that its handshake is measured.
  CURLcode warmUp(const std::string& url, int maxRedirects, bool fresh = false);
  // The TCP handshake of the last request's new connection, in microseconds (connection
  // made less name lookup); -1 when it reused a kept one or failed before.
  int64_t lastConnectUs() const { return connectUs_; }
  // HEAD request; the raw header text (at most kHeaderTextLimit - 1 bytes and a zero) goes
  // into buffer, which holds kHeaderTextLimit bytes.
  CURLcode requestHeaders(const std::string& url, char* buffer);
  // GET without a range; at most last - first - 1 bytes of the body and a zero go into
  // buffer, which holds last - first bytes.
  CURLcode requestContent(const std::string& url, int64_t first, int64_t last, char* buffer);

  // Why the last request failed when its secure connection did: certificate not trusted,
  // certificate for another host, or no handshake. None after any other outcome.
  DownloadFailure tlsFailure() const { return tlsFailure_; }
  // The TLS reason behind a libcurl result, from the code and libcurl's error text (which
  // differs between the TLS libraries). None when the failure is not one of TLS.
  static DownloadFailure classifyTls(CURLcode code, const char* errorText);

  // The read low-water mark on the connection now, and the highest one set since the last
  // request began (1: every byte wakes the reader; see engine/ReadPacing.h).
  int lowWater() const { return lowWater_; }
  int lowWaterPeak() const { return lowWaterPeak_; }

  static void figureError(CURLcode code);
  // libcurl write callback of segment downloads; sink is the request's TransferSink.
  static size_t downloadFunc(char* data, size_t size, size_t count, void* sink);

 private:
  // follow: redirects to follow (0: none, the answer is the first address's).
  CURLcode probeOnce(const std::string& url, bool rangedGet, ProbeAnswer* answer, int follow);
  CURLcode setTls();
  // After a transfer: keeps and logs the TLS reason of a failure.
  void noteTlsFailure(CURLcode rc);
  void noteTimes();
  void noteConnect();
  int64_t answerWaitMs_ = -1;
  int64_t connectUs_ = -1;
  int64_t setUpMs_ = -1;
  // Options every request sets: address, protocols, user agent, time limits, proxy, stop.
  CURLcode prepare(const std::string& url, long wholeTimeoutS);
  CURLcode request(const std::string& url, bool headersOnly, size_t limit, char* buffer);

  // Read pacing of segment answers (engine/ReadPacing.h): the socket of the handle's
  // connection as libcurl opens and closes it, and the mark set on it.
  static int paceSegment(void* tool, curl_off_t total, curl_off_t arrived, curl_off_t, curl_off_t);
  static int noteSocket(void* tool, curl_socket_t socket, curlsocktype purpose);
  static int forgetSocket(void* tool, curl_socket_t socket);
  void paceReads(int64_t total, int64_t arrived);
  void setLowWater(int bytes);
  const TransferSignals* segmentSignals_ = nullptr;
  curl_socket_t socket_ = CURL_SOCKET_BAD;
  int lowWater_ = 1;
  int lowWaterPeak_ = 1;
  int64_t pacedArrived_ = 0;
  bool pacing_ = false;  // body bytes of this answer have come: its pace is measured
  int64_t pacedFrom_ = 0;
  uint32_t pacedSinceTick_ = 0;
  uint32_t lastArrivalTick_ = 0;

  qv::curl::Easy handle_;
  qv::curl::List headers_;
  qv::curl::List segmentHeaders_;  // headers_ and If-Range, for the request under way
  TransferOptions options_;
  const TransferSignals* signals_;
  char errorText_[CURL_ERROR_SIZE] = {};
  DownloadFailure tlsFailure_ = DownloadFailure::None;
};
