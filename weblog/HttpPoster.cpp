/*
 * Wraps one libcurl easy handle for POSTs. The constructor creates it and runs setUp once; post
 * sets the URL, header and body on each call and performs the request; and appendAnswer collects
 * the body into answer_ under a byte limit. The handle's write data points at this object, so the
 * object must not move while the handle lives. A failed setUp leaves ready_ false, and every post
 * then returns CURLE_FAILED_INIT.
 */
#include "HttpPoster.h"

#include <new>

namespace weblog {

// Delegates with default Options.
HttpPoster::HttpPoster(LogSink log) : HttpPoster(std::move(log), Options{}) {}

HttpPoster::HttpPoster(LogSink log, Options options) : log_(std::move(log)) {
  handle_.reset(curl_easy_init());
  if (!handle_) {
    if (log_) log_("Failed to create CURL connection\n");
    return;
  }
  ready_ = setUp(options);
}

void HttpPoster::logFailure(const char* what, int code) const {
  if (log_) log_(std::string(what) + " [" + std::to_string(code) + "]\n");
}

// size*count is the length of the chunk. The limit check subtracts rather than adds, so it cannot
// overflow, because answer_ only ever grows to at most the limit.
size_t HttpPoster::appendAnswer(char* data, size_t size, size_t count, void* poster) {
  auto* self = static_cast<HttpPoster*>(poster);
  const size_t bytes = size * count;
  // Returning less than given makes libcurl end the transfer with a write error.
  if (bytes > self->maxAnswerBytes_ - self->answer_.size()) {
    self->answerTooLarge_ = true;
    return 0;
  }
  try {
    self->answer_.append(data, bytes);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return bytes;
}

bool HttpPoster::setUp(const Options& o) {
  CURL* h = handle_.get();
  CURLcode rc = CURLE_OK;
  // The cookie file and the TLS checks come first; a failure here leaves the connection unusable.
  if ((rc = curl_easy_setopt(h, CURLOPT_COOKIEJAR, o.cookieFile.c_str())) != CURLE_OK ||
      (rc = curl_easy_setopt(h, CURLOPT_COOKIEFILE, o.cookieFile.c_str())) != CURLE_OK ||
      (rc = curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L)) != CURLE_OK ||
      (rc = curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L)) != CURLE_OK ||
      (rc = curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "")) != CURLE_OK) {
    logFailure("Failed to set connection options", rc);
    return false;
  }
  // Timeouts are passed as long seconds, the type libcurl reads for these options.
  if ((rc = curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, o.connectTimeoutSeconds)) != CURLE_OK) {
    logFailure("Failed to set connection time out", rc);
    return false;
  }
  if ((rc = curl_easy_setopt(h, CURLOPT_TIMEOUT, o.totalTimeoutSeconds)) != CURLE_OK) {
    logFailure("Failed to set time out", rc);
    return false;
  }
  if ((rc = curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &HttpPoster::appendAnswer)) != CURLE_OK) {
    logFailure("Failed to set CURLOPT_WRITEFUNCTION", rc);
    return false;
  }
  if ((rc = curl_easy_setopt(h, CURLOPT_WRITEDATA, this)) != CURLE_OK) {
    logFailure("Failed to set CURLOPT_WRITEDATA", rc);
    return false;
  }
  // An announced length above the limit ends the transfer before the body; a body without
  // one (or compressed) is stopped by appendAnswer.
  maxAnswerBytes_ = o.maxAnswerBytes;
  if ((rc = curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(o.maxAnswerBytes))) != CURLE_OK) {
    logFailure("Failed to set CURLOPT_MAXFILESIZE_LARGE", rc);
    return false;
  }
  if ((rc = curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L)) != CURLE_OK) {
    logFailure("Failed to CURLOPT_FOLLOWLOCATION", rc);
    return false;
  }
  return true;
}

int HttpPoster::post(const std::string& url, const std::string& headerLine, const std::string& body) {
  // The answer state is reset before any early return, so after a failure before the transfer,
  // status() reads 200 and answer() is empty.
  status_ = 200;
  answer_.clear();
  answerTooLarge_ = false;
  if (!handle_) return CURLE_FAILED_INIT;
  if (!ready_) return CURLE_FAILED_INIT;
  CURL* h = handle_.get();

  CURLcode rc = curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  if (rc != CURLE_OK) {
    logFailure("Failed to set CURLOPT_URL", rc);
    return rc;
  }
  std::unique_ptr<curl_slist, ListCleanup> list;
  if (!headerLine.empty()) {
    list.reset(curl_slist_append(nullptr, headerLine.c_str()));
    if (!list) {
      logFailure("Failed to set CURLOPT_HTTPHEADER", CURLE_OUT_OF_MEMORY);
      return CURLE_OUT_OF_MEMORY;
    }
  }
  // This is set even when list is null, which clears the previous post's header list.
  if ((rc = curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get())) != CURLE_OK) {
    logFailure("Failed to set CURLOPT_HTTPHEADER", rc);
    return rc;
  }
  headers_ = std::move(list);  // libcurl keeps using the list until the next post
  if ((rc = curl_easy_setopt(h, CURLOPT_POST, 1L)) != CURLE_OK) {
    logFailure("Failed to set CURLOPT_POST", rc);
    return rc;
  }
  // The size is set before COPYPOSTFIELDS, so libcurl copies body.size() bytes instead of
  // measuring a C string.
  if ((rc = curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()))) != CURLE_OK ||
      (rc = curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, body.c_str())) != CURLE_OK) {
    logFailure("Failed to set CURLOPT_POSTFIELDS", rc);
    return rc;
  }
  rc = curl_easy_perform(h);
  // Both libcurl's check on the announced length and appendAnswer's refusal lead here: no partial
  // answer is kept and CURLE_FILESIZE_EXCEEDED is returned.
  if (answerTooLarge_ || rc == CURLE_FILESIZE_EXCEEDED) {
    answer_.clear();
    logFailure(("Answer larger than " + std::to_string(maxAnswerBytes_) + " bytes refused").c_str(),
               CURLE_FILESIZE_EXCEEDED);
    return CURLE_FILESIZE_EXCEEDED;
  }
  if (rc != CURLE_OK) {
    logFailure("Failed to perform request", rc);
    return rc;
  }
  long code = 0;
  if ((rc = curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code)) != CURLE_OK) {
    logFailure("Failed to perform request", rc);
    return rc;
  }
  // status_ stays 200 on every failure path; only here is the server's code stored.
  status_ = code;
  return CURLE_OK;
}

}  // namespace weblog
