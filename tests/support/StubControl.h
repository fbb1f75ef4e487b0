// Talks to tests/servers/product_service_stubs.py: sets scenarios and reads back what reached
// the stand-in services.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/CurlHandles.h"

namespace stubs {

constexpr char kControl[] = "http://127.0.0.1:18703";

struct Request {
  long long startMs = 0;
  long long endMs = 0;
  std::string method;
  std::string target;  // path and query
  std::string body;
  std::string userAgent;
  std::string acceptLanguage;
};

inline size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

inline std::string escape(const std::string& value) {
  const qv::curl::Text e(curl_easy_escape(nullptr, value.c_str(), static_cast<int>(value.size())));
  return e ? std::string(e.get()) : std::string();
}

// GET, or POST when `body` is given. Returns the answer body; an empty text on failure.
inline std::string call(const std::string& url, const std::string* body = nullptr) {
  const qv::curl::Easy h(curl_easy_init());
  std::string answer;
  if (!h) return answer;
  curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(h.get(), CURLOPT_TIMEOUT, 10L);
  if (body) {
    curl_easy_setopt(h.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
    curl_easy_setopt(h.get(), CURLOPT_COPYPOSTFIELDS, body->c_str());
  }
  if (curl_easy_perform(h.get()) != CURLE_OK) answer.clear();
  return answer;
}

inline bool reset() { return call(std::string(kControl) + "/__reset") == "ok"; }

struct Answer {
  Answer(std::string answerBody = {}, int answerStatus = 200, int failures = 0, int failureStatus = 503,
         std::string failureBody = {}, int delay = 0)
      : body(std::move(answerBody)),
        status(answerStatus),
        fail(failures),
        failStatus(failureStatus),
        failBody(std::move(failureBody)),
        delayMs(delay) {}
  std::string body;
  int status;
  int fail;  // failing answers before the real one; -1: always fail
  int failStatus;
  std::string failBody;
  int delayMs;
  int repeat = 1;        // the body is sent this many times over
  bool chunked = false;  // sent chunked, without a Content-Length
  int dripMs = 0;        // >0: the body goes one byte every this many ms
  int dripHeadersMs = 0;  // >0: the status line and headers go one byte every this many ms
};

inline bool set(const std::string& path, const Answer& a) {
  const std::string url = std::string(kControl) + "/__set?path=" + escape(path) + "&status=" + std::to_string(a.status) +
                          "&fail=" + std::to_string(a.fail) + "&failstatus=" + std::to_string(a.failStatus) +
                          "&failbody=" + escape(a.failBody) + "&delay=" + std::to_string(a.delayMs) +
                          "&repeat=" + std::to_string(a.repeat) + "&chunked=" + (a.chunked ? "1" : "0") +
                          "&drip=" + std::to_string(a.dripMs) + "&driphead=" + std::to_string(a.dripHeadersMs);
  return call(url, &a.body) == "ok";
}

inline std::string unescapeField(const std::string& f) {
  std::string out;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] == '\\' && i + 1 < f.size()) {
      const char c = f[++i];
      out += c == 't' ? '\t' : c == 'r' ? '\r' : c == 'n' ? '\n' : c;
    } else {
      out += f[i];
    }
  }
  return out;
}

// How many requests for path have arrived, answered or still being answered.
inline int arrived(const std::string& path) {
  return std::atoi(call(std::string(kControl) + "/__arrived?path=" + escape(path)).c_str());
}

inline std::vector<Request> requests(const std::string& path) {
  std::vector<Request> out;
  std::istringstream lines(call(std::string(kControl) + "/__requests?path=" + escape(path)));
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> f;
    size_t start = 0;
    for (;;) {
      const size_t tab = line.find('\t', start);
      f.push_back(unescapeField(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (f.size() < 7) continue;
    out.push_back({std::stoll(f[0]), std::stoll(f[1]), f[2], f[3], f[4], f[5], f[6]});
  }
  return out;
}

// Waits (polling every 100 ms) until at least `n` requests for `path` arrived. The bound only
// matters when they never come: a report made on a thread of its own, after up to three
// identity requests, took over 15 s on a two-core machine at load 10.
inline std::vector<Request> waitForRequests(const std::string& path, size_t n,
                                            std::chrono::milliseconds limit = std::chrono::seconds(90)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  std::vector<Request> got = requests(path);
  while (got.size() < n && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    got = requests(path);
  }
  return got;
}

}  // namespace stubs
