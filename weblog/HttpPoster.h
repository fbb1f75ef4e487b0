// The reporting object's one POST connection: a libcurl easy handle set up once and reused
// for every post. Not for use from two threads at once.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <curl/curl.h>

#include "platform/CurlHandles.h"

namespace weblog {

class HttpPoster {
 public:
  using LogSink = std::function<void(const std::string&)>;

  struct Options {
    // The cookie jar: its text (Netscape cookie-file lines) is read once when the connection
    // is set up and written back when it is released. The file itself is the owner's
    // business, so that it can lie under a name in any script. Without them cookies live in
    // memory only.
    std::function<std::string()> loadCookies;
    std::function<void(const std::string&)> saveCookies;
    // The proxy a post to url goes through: "" for a direct connection, else "host:port" or
    // "scheme://host:port"; asked before every post, as the download asks. Without it
    // libcurl's own choice (the environment's proxy variables) stands.
    std::function<std::string(const std::string& url)> proxyFor;
    long connectTimeoutSeconds = 15;
    long totalTimeoutSeconds = 20;
    // A longer answer ends the post as failed (CURLE_FILESIZE_EXCEEDED) rather than being held.
    size_t maxAnswerBytes = 1048576;
  };

  explicit HttpPoster(LogSink log);
  HttpPoster(LogSink log, Options options);
  ~HttpPoster();
  HttpPoster(const HttpPoster&) = delete;
  HttpPoster& operator=(const HttpPoster&) = delete;

  // The cookies held now, as the text of a cookie file.
  std::string cookieText() const;

  // True when the handle exists and every option of the set-up was set.
  bool ready() const { return ready_; }

  // Posts `body` to `url` with `headerLine` as the only header of our own (none when empty).
  // Returns the libcurl code, CURLE_OK on success; status() and answer() then describe the answer.
  int post(const std::string& url, const std::string& headerLine, const std::string& body);

  long status() const { return status_; }
  const std::string& answer() const { return answer_; }

 private:
  static size_t appendAnswer(char* data, size_t size, size_t count, void* poster);
  void logFailure(const char* what, int code) const;
  bool setUp(const Options& options);

  LogSink log_;
  std::function<void(const std::string&)> saveCookies_;
  std::function<std::string(const std::string&)> proxyFor_;
  long status_ = 200;
  size_t maxAnswerBytes_ = 0;
  bool answerTooLarge_ = false;
  // The answer and the header list are declared before the handle so that they outlive it.
  std::string answer_;
  qv::curl::List headers_;
  qv::curl::Easy handle_;
  bool ready_ = false;
};

}  // namespace weblog
