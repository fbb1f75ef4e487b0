/*
 * Wraps one libcurl easy handle for one worker: it probes a file's headers, fetches ranged
 * segments into a TransferSink, and runs small text requests. Each request kind first calls
 * prepare(), which resets the per-request state and sets the shared options (protocols, timeouts,
 * abort check, proxy, TLS checks). The handle keeps options between calls, so each kind then sets
 * both ways what it changes. While a segment runs, paceSegment checks the abort flag and tunes the
 * socket's read low-water mark through paceReads and setLowWater, on the socket that noteSocket
 * records and forgetSocket clears. After each transfer, figureError logs the libcurl code,
 * noteTlsFailure classifies TLS failures, and noteConnect and noteTimes record connect, set-up and
 * answer-wait times.
 */
#include "engine/CLibcurlTool.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <easylogging++.h>

#include "engine/HttpHeaders.h"
#include "engine/ReadPacing.h"
#include "platform/Socket.h"
#include "platform/Ticks.h"
#include "platform/Tls.h"

namespace {

// Heads every header list the tool sends, both headers_ and the per-segment list with If-Range.
constexpr char kUserAgentHeader[] =
    "User-Agent:Mozilla/5.0 (Windows NT 6.1; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/62.0.3202.75 Safari/537.36";
// The file's bytes as they are: an encoded body is not what the ranges count.
constexpr char kIdentityHeader[] = "Accept-Encoding: identity";

// Pause after a 429 or 503 answer: its Retry-After, within these bounds.
constexpr uint32_t kBusyPauseMinMs = 1000;
// For example, a Retry-After of 60 seconds becomes 60000 ms and is held to 20000.
constexpr uint32_t kBusyPauseMaxMs = 20000;

// Collects a probe's text, up to what the caller can take; everything counts as consumed.
struct TextSink {
  std::string text;
  // At most this many bytes are stored; request() sets it to one less than the caller's buffer,
  // leaving room for the terminating NUL.
  size_t keep = 0;
};

// Always reports every byte as taken, so a full sink never makes libcurl fail the request; the
// surplus is dropped. With keep 10 and 8 bytes held, a 5-byte chunk adds only 2.
size_t collectText(char* data, size_t size, size_t count, void* userdata) {
  auto* sink = static_cast<TextSink*>(userdata);
  const size_t bytes = size * count;
  if (sink->text.size() < sink->keep) sink->text.append(data, std::min(bytes, sink->keep - sink->text.size()));
  return bytes;
}

// Each header line goes whole to the sink; returning the full count lets the transfer go on.
size_t collectHeaderLine(char* data, size_t size, size_t count, void* sink) {
  static_cast<TransferSink*>(sink)->headerLine(data, size * count);
  return size * count;
}

// A nonzero return makes libcurl abort the transfer with CURLE_ABORTED_BY_CALLBACK; with no
// signals it never aborts.
int checkAbort(void* signals, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return signals && static_cast<const TransferSignals*>(signals)->abort.load() ? 1 : 0;
}

// A probe's header lines, kept whole up to a bound; its body (one byte of a ranged GET at
// most) is not wanted.
struct ProbeSink {
  std::string text;
  // Set when the header passed kProbeHeaderLimit; probeOnce passes it on as headerTooLong and logs
  // nothing for it.
  bool tooLong = false;
  size_t bodyBytes = 0;
  bool bodyRefused = false;
};

// Returning 0 rather than the byte count makes libcurl end the probe with a write error. With 10
// bytes of room left, a 20-byte line is refused and the text stays as it was.
size_t collectProbeHeader(char* data, size_t size, size_t count, void* userdata) {
  auto* sink = static_cast<ProbeSink*>(userdata);
  const size_t bytes = size * count;
  if (sink->text.size() + bytes > CLibcurlTool::kProbeHeaderLimit) {
    sink->tooLong = true;
    return 0;
  }
  sink->text.append(data, bytes);
  return bytes;
}

// A server that honours "0-0" sends one byte, which is accepted. One that answers with the whole
// body usually sends a larger first chunk, e.g. 16384 bytes, so the count passes 1 and the refusal
// ends the transfer; probeOnce treats that write error as success.
size_t refuseProbeBody(char*, size_t size, size_t count, void* userdata) {
  auto* sink = static_cast<ProbeSink*>(userdata);
  sink->bodyBytes += size * count;
  // More than the one byte asked for: a server that ignores ranges. Its header is all we need.
  sink->bodyRefused = sink->bodyBytes > 1;
  return sink->bodyRefused ? 0 : size * count;
}

}  // namespace

// The header list is built once. If either append fails, headers_ is emptied, and
// httpDownloadContent and probeOnce then report CURLE_FAILED_INIT. The socket callbacks are set
// only where the platform can set a read low-water mark, so only there does the tool learn the
// connection's socket for pacing.
CLibcurlTool::CLibcurlTool(TransferOptions options, const TransferSignals* signals)
    : handle_(curl_easy_init()), options_(std::move(options)), signals_(signals) {
  headers_.reset(curl_slist_append(nullptr, kUserAgentHeader));
  if (headers_ && !curl_slist_append(headers_.get(), kIdentityHeader)) headers_.reset();
  if (handle_ && qv::platform::readLowWaterSupported()) {
    CURL* h = handle_.get();
    curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, &CLibcurlTool::noteSocket);
    curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, this);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &CLibcurlTool::forgetSocket);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, this);
  }
}

CLibcurlTool::~CLibcurlTool() = default;

// Runs inside every prepare(), so verification is on for each request. The first option that fails
// ends the chain and its code is returned; the revocation option's own result is not checked.
CURLcode CLibcurlTool::setTls() {
  CURL* h = handle_.get();
  CURLcode rc = curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  if (rc != CURLE_OK) return rc;
  rc = curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (rc == CURLE_OK && !options_.caFile.empty()) rc = curl_easy_setopt(h, CURLOPT_CAINFO, options_.caFile.c_str());
  // Networks that block the revocation servers still download; certificates stay verified.
  // (Only the system's TLS reads this; elsewhere it is accepted and has no effect.)
  if (rc == CURLE_OK) curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
  if (rc == CURLE_OK) rc = qv::platform::tuneTls(h);
  return rc;
}

// The tool is reused across requests, so the error text, TLS verdict and pacing state are cleared
// here each time. A wholeTimeoutS of 0 means no overall limit in libcurl.
CURLcode CLibcurlTool::prepare(const std::string& url, long wholeTimeoutS) {
  CURL* h = handle_.get();
  errorText_[0] = '\0';
  tlsFailure_ = DownloadFailure::None;
  // A kept connection's next answer starts with its header: every byte wakes the reader.
  setLowWater(1);
  // setLowWater raises this peak during the request; it starts again from 1 for each one.
  lowWaterPeak_ = 1;
  pacing_ = false;
  pacedArrived_ = 0;
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText_);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Web addresses only (secure ones only when so asked), also where a redirect points.
  const char* protocols = options_.httpsOnly ? "https" : "http,https";
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  // Redirects are off for every request unless probeOnce turns them on afterwards, so a warm-up's
  // following never carries into the next request.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_.get());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, options_.connectTimeoutS);
  // Nothing received for this long ends the request, however it stalls.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // A stall of this many seconds ends the request with CURLE_OPERATION_TIMEDOUT, logged as a
  // time-out by figureError.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, options_.silenceTimeoutS);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, wholeTimeoutS);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &checkAbort);
  // libcurl's data pointer is non-const; checkAbort only reads through it.
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<TransferSignals*>(signals_));
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, signals_ ? 0L : 1L);
  if (options_.proxies) {
    // "" means a direct connection, also when the environment names a proxy.
    const std::string proxy = options_.proxies->proxyFor(url);
    // libcurl copies string options, so the local proxy string may go out of scope after this
    // call.
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
  }
  return setTls();
}

// HTTP ranges are inclusive: first 100 and last 199 ask for 100 bytes, sent as "100-199".
CURLcode CLibcurlTool::httpDownloadContent(const std::string& url, int64_t first, int64_t last, TransferSink* sink) {
  CURL* h = handle_.get();
  if (!h || !headers_) {
    figureError(CURLE_FAILED_INIT);
    return CURLE_FAILED_INIT;
  }
  const std::string range = std::to_string(first) + "-" + std::to_string(last);
  LOG(INFO) << " Request Range: (" << sink->taskId() << ", " << (last - first) << ") " << range;

  sink->beginResponse(first);
  // Read before the request, so a busy answer is counted only if busyRound has not moved on while
  // this request ran.
  const int32_t round = sink->signals() ? sink->signals()->busyRound.load() : 0;
  // A segment may take as long as it keeps receiving; only silence ends it.
  const CURLcode tls = prepare(url, 0L);
  // The range only of the version the probe saw: another version answers with all of itself
  // (200), which is never written.
  const http_headers::Validator validator = sink->validator();
  // prepare has already pointed the handle at headers_, so replacing the previous segment list
  // here frees nothing the handle still uses. With no validator, the plain headers_ list stays in
  // force.
  if (!validator.empty()) {
    segmentHeaders_.reset(curl_slist_append(nullptr, kUserAgentHeader));
    const std::string ifRange = "If-Range: " + validator.ifRange();
    if (!segmentHeaders_ || !curl_slist_append(segmentHeaders_.get(), kIdentityHeader) ||
        !curl_slist_append(segmentHeaders_.get(), ifRange.c_str())) {
      figureError(CURLE_OUT_OF_MEMORY);
      return CURLE_OUT_OF_MEMORY;
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, segmentHeaders_.get());
  }
  segmentSignals_ = sink->signals();
  // Replaces checkAbort, so this callback both aborts and paces. It stays on even without signals,
  // because pacing needs the callbacks.
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &CLibcurlTool::paceSegment);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
  // Set both ways, since an earlier probe or text request on this handle may have left NOBODY or
  // HEADER on.
  curl_easy_setopt(h, CURLOPT_HEADER, 0L);
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_RANGE, range.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CLibcurlTool::downloadFunc);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, sink);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &collectHeaderLine);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, sink);
  // A receive buffer of 256 KiB.
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 262144L);
  if (tls != CURLE_OK) {
    figureError(tls);
    return tls;
  }
  CURLcode rc = curl_easy_perform(h);
  // The connection may be kept for the next request, whose answer begins with a header that must
  // wake the reader at once.
  setLowWater(1);
  noteTimes();
  // A transfer libcurl ended without error but that left the sink unfinished still counts as a
  // failure, reported as CURLE_WRITE_ERROR.
  if (!sink->done() && rc == CURLE_OK) rc = CURLE_WRITE_ERROR;
  if (rc != CURLE_OK) figureError(rc);
  noteTlsFailure(rc);

  const http_headers::Response& answer = sink->answer();
  // The pause is handed to the shared signals for the next requests; this request's own result is
  // returned unchanged.
  if (answer.status == 429 || answer.status == 503) {
    const uint32_t pause = http_headers::retryAfterMs(answer.retryAfter, kBusyPauseMinMs, kBusyPauseMaxMs);
    LOG(INFO) << " Server busy: status " << answer.status << ", next request in " << pause << " ms";
    if (sink->signals()) {
      if (sink->signals()->busyRound.load() == round) sink->signals()->busyAnswers.fetch_add(1);
      sink->signals()->pauseFor(pause);
    }
  }
  return rc;
}

// libcurl calls this often while the segment runs; total and arrived are its download counts, and
// returning 1 aborts the transfer.
int CLibcurlTool::paceSegment(void* tool, curl_off_t total, curl_off_t arrived, curl_off_t, curl_off_t) {
  auto* self = static_cast<CLibcurlTool*>(tool);
  if (self->segmentSignals_ && self->segmentSignals_->abort.load()) return 1;
  self->paceReads(static_cast<int64_t>(total), static_cast<int64_t>(arrived));
  return 0;
}

// Until the arrived count first changes, the wanted mark stays 1. After that,
// read_pacing::lowWater gets the bytes and time since the first body bytes and the time since the
// last arrival. Without a known socket nothing is tuned.
void CLibcurlTool::paceReads(int64_t total, int64_t arrived) {
  if (socket_ == CURL_SOCKET_BAD) return;
  const uint32_t now = qv::platform::tickCount();
  if (arrived != pacedArrived_) {
    if (!pacing_) {
      // The pace is measured from the first body bytes on: the wait for them is no part of it.
      pacing_ = true;
      pacedFrom_ = arrived;
      pacedSinceTick_ = now;
    }
    pacedArrived_ = arrived;
    lastArrivalTick_ = now;
  }
  int want = 1;
  if (pacing_)
    want = read_pacing::lowWater(total, arrived, arrived - pacedFrom_, qv::platform::tickDiff(now, pacedSinceTick_),
                                 qv::platform::tickDiff(now, lastArrivalTick_));
  if (want != lowWater_) setLowWater(want);
}

// lowWater_ changes only when the platform accepted the value, so a refused value is tried again
// at the next callback, because the wanted mark still differs.
void CLibcurlTool::setLowWater(int bytes) {
  if (socket_ == CURL_SOCKET_BAD || bytes == lowWater_) return;
  if (!qv::platform::setReadLowWater(socket_, bytes)) return;
  lowWater_ = bytes;
  lowWaterPeak_ = std::max(lowWaterPeak_, bytes);
}

// Only the main connection's socket is kept. Its mark is taken as one byte, so that a later wish
// for a larger one is not skipped.
int CLibcurlTool::noteSocket(void* tool, curl_socket_t socket, curlsocktype purpose) {
  if (purpose == CURLSOCKTYPE_IPCXN) {
    auto* self = static_cast<CLibcurlTool*>(tool);
    self->socket_ = socket;
    self->lowWater_ = 1;
  }
  return CURL_SOCKOPT_OK;
}

// Setting a close callback means libcurl no longer closes sockets itself, so this must close each
// one.
int CLibcurlTool::forgetSocket(void* tool, curl_socket_t socket) {
  auto* self = static_cast<CLibcurlTool*>(tool);
  // Its number may soon belong to another connection, perhaps another worker's.
  if (self->socket_ == socket) self->socket_ = CURL_SOCKET_BAD;
  return qv::platform::closeSocket(socket);
}

// Stores in connectUs_ the microseconds from name lookup's end to the connection, e.g. lookup 2000
// and connect 35000 give 33000. It stores -1 when this request reused a connection or the times
// are unusable.
void CLibcurlTool::noteConnect() {
  connectUs_ = -1;
  long connects = 0;
  curl_off_t lookup = 0;
  curl_off_t connected = 0;
  CURL* h = handle_.get();
  if (curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &connects) != CURLE_OK || connects <= 0 ||
      curl_easy_getinfo(h, CURLINFO_NAMELOOKUP_TIME_T, &lookup) != CURLE_OK ||
      curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connected) != CURLE_OK || connected <= 0 || connected < lookup)
    return;
  connectUs_ = static_cast<int64_t>(connected - lookup);
}

// Pre-transfer time runs to the moment the request is sent, start-transfer time to the first
// answer byte. For example, 120000 µs and 180000 µs give a set-up of 120 ms and an answer wait of
// 60 ms. Both are -1 when either time is unusable.
void CLibcurlTool::noteTimes() {
  noteConnect();
  curl_off_t sent = 0;
  curl_off_t answered = 0;
  CURL* h = handle_.get();
  if (curl_easy_getinfo(h, CURLINFO_PRETRANSFER_TIME_T, &sent) != CURLE_OK ||
      curl_easy_getinfo(h, CURLINFO_STARTTRANSFER_TIME_T, &answered) != CURLE_OK || answered < sent) {
    answerWaitMs_ = setUpMs_ = -1;
    return;
  }
  answerWaitMs_ = static_cast<int64_t>((answered - sent) / 1000);
  setUpMs_ = static_cast<int64_t>(sent / 1000);
}

// buffer must hold limit bytes: up to limit-1 of text plus a NUL. With limit 0 it is not touched.
// The header callback is cleared so that, with headersOnly, the header lines reach collectText
// through HEADER.
CURLcode CLibcurlTool::request(const std::string& url, bool headersOnly, size_t limit, char* buffer) {
  CURL* h = handle_.get();
  if (!h) {
    figureError(CURLE_FAILED_INIT);
    return CURLE_FAILED_INIT;
  }
  TextSink sink;
  sink.keep = limit > 0 ? limit - 1 : 0;
  const CURLcode tls = prepare(url, options_.probeTimeoutS);
  curl_easy_setopt(h, CURLOPT_RANGE, nullptr);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, nullptr);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, nullptr);
  // Set both ways, so that the order of requests on one tool does not matter.
  curl_easy_setopt(h, CURLOPT_NOBODY, headersOnly ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_HEADER, headersOnly ? 1L : 0L);
  if (!headersOnly) curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collectText);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  if (tls != CURLE_OK) {
    figureError(tls);
    return tls;
  }
  const CURLcode rc = curl_easy_perform(h);
  if (limit > 0) {
    std::memcpy(buffer, sink.text.data(), sink.text.size());
    buffer[sink.text.size()] = '\0';
  }
  if (rc != CURLE_OK) figureError(rc);
  noteTlsFailure(rc);
  return rc;
}

// Opens a connection on this handle through a HEAD probe that follows up to maxRedirects, and
// throws away the answer. fresh forces a new connection and is switched off again afterwards,
// since the handle would keep it.
CURLcode CLibcurlTool::warmUp(const std::string& url, int maxRedirects, bool fresh) {
  ProbeAnswer ignored;
  if (fresh) curl_easy_setopt(handle_.get(), CURLOPT_FRESH_CONNECT, 1L);
  const CURLcode rc = probeOnce(url, false, &ignored, maxRedirects);
  if (fresh) curl_easy_setopt(handle_.get(), CURLOPT_FRESH_CONNECT, 0L);
  return rc;
}

// Never follows redirects: a 3xx answer's target comes back in answer->redirect for the caller.
CURLcode CLibcurlTool::probe(const std::string& url, bool rangedGet, ProbeAnswer* answer) {
  return probeOnce(url, rangedGet, answer, 0);
}

CURLcode CLibcurlTool::probeOnce(const std::string& url, bool rangedGet, ProbeAnswer* answer, int follow) {
  *answer = ProbeAnswer();
  CURL* h = handle_.get();
  if (!h || !headers_) {
    figureError(CURLE_FAILED_INIT);
    return CURLE_FAILED_INIT;
  }
  ProbeSink sink;
  const CURLcode tls = prepare(url, options_.probeTimeoutS);
  curl_easy_setopt(h, CURLOPT_HEADER, 0L);
  if (rangedGet) {
    curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_RANGE, "0-0");
  } else {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h, CURLOPT_RANGE, nullptr);
  }
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &collectProbeHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &sink);
  if (follow > 0) {
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(follow));
    // A probe that began on a secure address may only be redirected to secure ones.
    if (http_headers::scheme(url) == "https") curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  }
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &refuseProbeBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  if (tls != CURLE_OK) {
    figureError(tls);
    return tls;
  }
  CURLcode rc = curl_easy_perform(h);
  noteConnect();
  if (rc == CURLE_WRITE_ERROR && sink.bodyRefused) rc = CURLE_OK;  // stopped on purpose
  answer->headerTooLong = sink.tooLong;
  if (rc != CURLE_OK) {
    // An over-long header is reported through headerTooLong rather than in the log.
    if (!sink.tooLong) figureError(rc);
    noteTlsFailure(rc);
    return rc;
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer->status);
  const char* asked = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &asked) == CURLE_OK && asked) answer->effectiveUrl = asked;
  http_headers::field(sink.text, "Accept-Ranges", &answer->acceptRanges);
  http_headers::field(sink.text, "ETag", &answer->etag);
  http_headers::field(sink.text, "Last-Modified", &answer->lastModified);
  curl_off_t length = -1;
  // libcurl gives -1 when the length is unknown; then a Content-Length field that starts with a
  // digit is read instead.
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
  std::string value;
  if (length < 0 && http_headers::field(sink.text, "Content-Length", &value) && !value.empty() && value[0] >= '0' &&
      value[0] <= '9')
    length = http_headers::readDecimal(value.c_str());
  answer->length = length;
  // For a ranged probe the length is 1; "bytes 0-0/12345" in Content-Range gives the whole size,
  // 12345.
  if (http_headers::field(sink.text, "Content-Range", &value)) answer->rangeTotal = http_headers::rangeTotal(value);
  if (answer->status >= 300 && answer->status <= 399) {
    const char* target = nullptr;
    // libcurl's own redirect target is preferred; otherwise the Location field is resolved against
    // the asked address.
    if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target) {
      answer->redirect = target;
    } else if (http_headers::location(sink.text, &value)) {
      answer->redirect = http_headers::resolve(url, value);
    }
  }
  return rc;
}

// buffer must hold kHeaderTextLimit bytes.
CURLcode CLibcurlTool::requestHeaders(const std::string& url, char* buffer) {
  return request(url, true, kHeaderTextLimit, buffer);
}

// buffer must hold last - first bytes. For example, 0 and 100 keep up to 99 bytes of the body plus
// a NUL; no range is sent.
CURLcode CLibcurlTool::requestContent(const std::string& url, int64_t first, int64_t last, char* buffer) {
  const int64_t limit = last - first;
  return request(url, false, limit > 0 ? static_cast<size_t>(limit) : 0, buffer);
}

// Returns what the sink accepts; any count below the chunk's size makes libcurl end the transfer
// with CURLE_WRITE_ERROR.
size_t CLibcurlTool::downloadFunc(char* data, size_t size, size_t count, void* sink) {
  return static_cast<TransferSink*>(sink)->bodyArrived(data, size * count);
}

// Gives None for every code that is not a TLS failure, so noteTlsFailure also clears an earlier
// request's verdict.
DownloadFailure CLibcurlTool::classifyTls(CURLcode code, const char* errorText) {
  switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION: {
      // Both the chain and the name end here, and only libcurl's words tell them apart (the
      // chain's verdict is not kept when the name fails first).
      const std::string text = errorText ? errorText : "";
      static const char* const kNameMarks[] = {
          "target host name",           // OpenSSL: the subject names or the common name differ
          "WRONG_PRINCIPAL",            // Schannel's own check
          "match connection hostname",  // libcurl's check with extra trusted certificates
          "name verification failed",
      };
      for (const char* mark : kNameMarks)
        if (text.find(mark) != std::string::npos) return DownloadFailure::CertificateNameMismatch;
      return DownloadFailure::CertificateUntrusted;
    }
    case CURLE_SSL_CACERT_BADFILE:      // the certificates to trust cannot be read
    case CURLE_SSL_INVALIDCERTSTATUS:   // the certificate's status answer says no
      return DownloadFailure::CertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
      return DownloadFailure::TlsHandshake;
    default:
      return DownloadFailure::None;
  }
}

// Runs after each request and overwrites tlsFailure_; only a TLS failure is logged.
void CLibcurlTool::noteTlsFailure(CURLcode rc) {
  tlsFailure_ = classifyTls(rc, errorText_);
  if (tlsFailure_ != DownloadFailure::None)
    LOG(INFO) << " [Error]: " << "TLS: " << describe(tlsFailure_) << " (" << errorText_ << ")";
}

// Logs a fixed text for the codes listed here; any other code, such as 19 to 21, 24, 29, 31, 32 or
// above 33, is logged by number.
void CLibcurlTool::figureError(CURLcode code) {
  const char* text = nullptr;
  switch (static_cast<int>(code)) {
    case 1: text = " ProtoControl Unsupport!"; break;
    case 2: text = " Init Failed!"; break;
    case 3: text = " Curl RemotePath Error"; break;
    case 4: text = " libcurl InitFailed\xa3\xacPlease Try again!"; break;
    case 5: text = " Cannt resovlve proxy!"; break;
    case 6: text = " cannt resovlve server!"; break;
    case 7: text = " Curl Connect Server Error"; break;
    // Texts in code page 936, as the log has always carried them.
    case 8: text = " FTP\xb7\xfe\xce\xf1\xc6\xf7\xb7\xc7\xb7\xa8\xbb\xd8\xb8\xb4"; break;
    case 9: text = " Acess Denied!"; break;
    case 10: text = " FTP\xc1\xac\xbd\xd3\xca\xa7\xb0\xdc"; break;
    case 11: text = " FTP\xb7\xfe\xce\xf1\xc6\xf7\xce\xb4\xd6\xaa\xbb\xd8\xb8\xb4"; break;
    case 12: text = " FTP\xc1\xac\xbd\xd3\xb3\xac\xca\xb1"; break;
    case 13:
    case 14: text = " Curl unknow error!"; break;
    case 15: text = " \xc4\xda\xb2\xbf\xb9\xca\xd5\xcf"; break;
    case 16: text = " HTTP2\xb4\xed\xce\xf3"; break;
    case 17: text = " FTP\xbb\xf1\xc8\xa1\xb4\xab\xca\xe4\xc0\xe0\xd0\xcd\xca\xa7\xb0\xdc"; break;
    case 18: text = " \xb7\xfe\xce\xf1\xc6\xf7\xb7\xb5\xbb\xd8\xce\xc4\xbc\xfe\xb4\xf3\xd0\xa1\xb7\xc7\xb7\xa8"; break;
    case 22: text = " HTTP\xc7\xeb\xc7\xf3\xb4\xed\xce\xf3"; break;
    case 23: text = " \xbd\xd3\xca\xd5\xca\xfd\xbe\xdd\xb4\xed\xce\xf3"; break;
    case 25: text = " \xc9\xcf\xb4\xab\xca\xfd\xbe\xdd\xb4\xed\xce\xf3"; break;
    case 26: text = " \xb1\xbe\xb5\xd8\xce\xc4\xbc\xfe\xb6\xc1\xc8\xa1\xb4\xed\xce\xf3"; break;
    case 27: text = " \xc4\xda\xb4\xe6\xb2\xbb\xd7\xe3"; break;
    case 28: text = " Curl Time out"; break;
    case 30: text = " FTP\xb6\xcb\xbf\xda\xca\xa7\xb0\xdc"; break;
    case 33: text = " \xc7\xeb\xc7\xf3\xb5\xc4\xca\xfd\xbe\xdd\xb7\xb6\xce\xa7\xb4\xed\xce\xf3"; break;
    default: break;
  }
  if (text) {
    LOG(INFO) << text;
  } else {
    LOG(INFO) << " Curl Else Error: " << static_cast<int>(code);
  }
}
