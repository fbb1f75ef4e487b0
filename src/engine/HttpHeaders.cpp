#include "engine/HttpHeaders.h"

#include <cctype>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>

#include <curl/curl.h>

namespace http_headers {
namespace {

bool startsWithNoCase(const char* line, size_t size, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (size < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlTextDeleter {
  void operator()(char* p) const { curl_free(p); }
};

}  // namespace

int64_t readDecimal(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  int64_t value = 0;
  bool any = false;
  for (; *text >= '0' && *text <= '9'; ++text) {
    const int digit = *text - '0';
    if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) return 0;
    value = value * 10 + digit;
    any = true;
  }
  return any ? value : 0;
}

int64_t contentLength(const std::string& text) {
  const size_t range = text.find("Content-Range:");
  if (range != std::string::npos) {
    size_t end = text.find("Server:", range);
    if (end == std::string::npos) end = text.size();
    const size_t slash = text.find('/', range);
    if (slash == std::string::npos || slash >= end) return 0;
    return readDecimal(text.c_str() + slash + 1);
  }
  const size_t length = text.find("Content-Length:");
  if (length == std::string::npos) return 0;
  const size_t colon = text.find(':', length);
  return readDecimal(text.c_str() + colon + 1);
}

bool location(const std::string& text, std::string* value) {
  const size_t at = text.find("Location:");
  if (at == std::string::npos) return false;
  const size_t colon = text.find(':', at);
  const size_t start = std::min(colon + 2, text.size());
  size_t end = text.find("\r\n", start);
  if (end == std::string::npos) end = text.size();
  *value = text.substr(start, end - start);
  return true;
}

std::string resolve(const std::string& base, const std::string& loc) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return {};
  if (curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return {};
  if (curl_url_set(url.get(), CURLUPART_URL, loc.c_str(), 0) != CURLUE_OK) return {};
  char* out = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &out, 0) != CURLUE_OK) return {};
  std::unique_ptr<char, CurlTextDeleter> owned(out);
  return std::string(out);
}

long status(const std::string& headerText) {
  // Proxies and redirects leave several answers in one text: the last one counts.
  long code = 0;
  size_t lineStart = 0;
  while (lineStart < headerText.size()) {
    size_t lineEnd = headerText.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = headerText.size();
    const char* line = headerText.c_str() + lineStart;
    if (startsWithNoCase(line, lineEnd - lineStart, "HTTP/")) {
      const size_t blank = headerText.find(' ', lineStart);
      code = blank < lineEnd ? static_cast<long>(readDecimal(headerText.c_str() + blank + 1)) : 0;
    }
    lineStart = lineEnd + 1;
  }
  return code;
}

void Response::addLine(const char* line, size_t size) {
  while (size > 0 && (line[size - 1] == '\r' || line[size - 1] == '\n')) --size;
  const std::string text(line, size);
  if (startsWithNoCase(line, size, "HTTP/")) {
    reset();  // a new answer (after 100 Continue or a proxy's answer)
    const size_t blank = text.find(' ');
    if (blank != std::string::npos) status = static_cast<long>(readDecimal(text.c_str() + blank + 1));
  } else if (startsWithNoCase(line, size, "Content-Range:")) {
    const char* p = text.c_str() + std::strlen("Content-Range:");
    while (*p == ' ' || *p == '\t') ++p;
    if (startsWithNoCase(p, std::strlen(p), "bytes")) {
      p += 5;
      while (*p == ' ' || *p == '\t') ++p;
      if (*p >= '0' && *p <= '9') rangeStart = readDecimal(p);
    }
  } else if (startsWithNoCase(line, size, "Retry-After:")) {
    const char* p = text.c_str() + std::strlen("Retry-After:");
    while (*p == ' ' || *p == '\t') ++p;
    retryAfter = p;
  }
}

uint32_t retryAfterMs(const std::string& value, uint32_t minMs, uint32_t maxMs) {
  int64_t ms = -1;
  if (!value.empty() && value[0] >= '0' && value[0] <= '9') {
    const int64_t seconds = readDecimal(value.c_str());
    ms = seconds > maxMs / 1000 ? maxMs : seconds * 1000;
  } else if (!value.empty()) {
    const time_t when = curl_getdate(value.c_str(), nullptr);
    if (when != -1) {
      const int64_t delta = static_cast<int64_t>(when) - static_cast<int64_t>(std::time(nullptr));
      ms = delta > static_cast<int64_t>(maxMs / 1000) ? maxMs : delta * 1000;
    }
  }
  if (ms < minMs) return minMs;
  if (ms > maxMs) return maxMs;
  return static_cast<uint32_t>(ms);
}

}  // namespace http_headers
