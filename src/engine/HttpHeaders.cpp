/*
 * Parses raw HTTP header text and single header lines for the download engine: status codes,
 * lengths and range totals, redirect targets, encodings and version validators. When one text
 * holds several answers, such as a proxy's or a redirect's before the final one, both status and
 * the field lookups through lastAnswer read from the last "HTTP/" line on. Response::addLine
 * parses one line at a time and starts over at each status line. The Validator functions decide
 * whether two answers describe the same version of the file, and retryAfterMs turns a Retry-After
 * value into a bounded wait.
 */
#include "engine/HttpHeaders.h"

#include <cctype>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>

#include <curl/curl.h>

#include "platform/CurlHandles.h"
#include "platform/Text.h"

namespace http_headers {
namespace {

bool startsWithNoCase(const char* line, size_t size, const char* prefix) {
  const size_t n = std::strlen(prefix);
  // A line shorter than the prefix fails before any byte past size is read.
  if (size < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

}  // namespace

bool sameToken(const std::string& value, const char* token) {
  // Exact length plus case-insensitive bytes: "Identity" matches "identity", "identity2" does not.
  return value.size() == std::strlen(token) && startsWithNoCase(value.data(), value.size(), token);
}

// Skips leading blanks and reads digits up to the first non-digit; no digits gives 0.
int64_t readDecimal(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  int64_t value = 0;
  bool any = false;
  for (; *text >= '0' && *text <= '9'; ++text) {
    const int digit = *text - '0';
    // If the next digit would push past the int64 maximum the whole value reads as 0 instead of
    // wrapping around.
    if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) return 0;
    value = value * 10 + digit;
    any = true;
  }
  return any ? value : 0;
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Calls f(line start, line length without its line end) for every line of text.
template <typename F>
void eachLine(const std::string& text, F f) {
  size_t lineStart = 0;
  while (lineStart < text.size()) {
    size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    size_t size = lineEnd - lineStart;
    // A CRLF ending loses its CR as well; a text ending in '\n' makes no empty final call, while
    // blank lines inside still get a call with size 0.
    if (size > 0 && text[lineStart + size - 1] == '\r') --size;
    f(lineStart, size);
    lineStart = lineEnd + 1;
  }
}

// "name:" at the start of the line, in any letter case.
bool isField(const char* line, size_t size, const char* name) {
  const size_t n = std::strlen(name);
  // The colon must follow the name directly, so "Content-Length :" is not recognised; size > n
  // keeps line[n] inside the line.
  return size > n && line[n] == ':' && startsWithNoCase(line, size, name);
}

std::string trimmed(const char* p, size_t size) {
  return std::string(qv::platform::trim(std::string_view(p, size), " \t"));
}

}  // namespace

std::string lastAnswer(const std::string& text) {
  size_t at = 0;
  eachLine(text, [&](size_t start, size_t size) {
    // Remembers the start of the last status line; with none, at stays 0 and the whole text is
    // returned.
    if (startsWithNoCase(text.c_str() + start, size, "HTTP/")) at = start;
  });
  return text.substr(at);
}

bool field(const std::string& text, const char* name, std::string* value) {
  const std::string answer = lastAnswer(text);
  bool found = false;
  eachLine(answer, [&](size_t start, size_t size) {
    // Only the first matching field of the last answer is taken; later duplicates are ignored.
    if (found) return;
    const char* line = answer.c_str() + start;
    if (!isField(line, size, name)) return;
    const size_t skip = std::strlen(name) + 1;
    *value = trimmed(line + skip, size - skip);
    found = true;
  });
  return found;
}

int64_t rangeTotal(const std::string& value) {
  const size_t slash = value.find('/');
  if (slash == std::string::npos) return -1;
  const char* p = value.c_str() + slash + 1;
  while (isBlank(*p)) ++p;
  if (*p < '0' || *p > '9') return -1;
  return readDecimal(p);
}

int64_t contentLength(const std::string& text) {
  std::string value;
  if (field(text, "Content-Range", &value)) {
    const int64_t total = rangeTotal(value);
    // Content-Range wins over Content-Length: "bytes 0-99/5000" gives 5000, not 100; a total of
    // "*" or 0 gives 0 without falling back to Content-Length.
    return total > 0 ? total : 0;
  }
  if (field(text, "Content-Length", &value)) return readDecimal(value.c_str());
  return 0;
}

bool location(const std::string& text, std::string* value) {
  const long code = status(text);
  // Location counts only on a 3xx status, and an empty one counts as none.
  if (code < 300 || code > 399) return false;
  return field(text, "Location", value) && !value->empty();
}

std::string scheme(const std::string& address) {
  const size_t colon = address.find("://");
  if (colon == std::string::npos) return {};
  std::string s = address.substr(0, colon);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string resolve(const std::string& base, const std::string& loc) {
  qv::curl::Url url(curl_url());
  if (!url) return {};
  if (curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return {};
  // Setting the location over the base URL lets libcurl resolve a relative Location against it;
  // any failure yields an empty string.
  if (curl_url_set(url.get(), CURLUPART_URL, loc.c_str(), 0) != CURLUE_OK) return {};
  char* out = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &out, 0) != CURLUE_OK) return {};
  qv::curl::Text owned(out);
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
      // The code is read after the first blank, so "HTTP/1.1 206 Partial" gives 206; a status line
      // whose first blank lies past its end sets 0.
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
  } else if (isField(line, size, "Content-Range")) {
    const char* p = text.c_str() + std::strlen("Content-Range:");
    while (*p == ' ' || *p == '\t') ++p;
    if (startsWithNoCase(p, std::strlen(p), "bytes")) {
      p += 5;
      while (*p == ' ' || *p == '\t') ++p;
      // "bytes 200-299/1000" gives rangeStart 200 and rangeTotal 1000; a non-numeric start leaves
      // rangeStart unchanged, and a "*" total gives -1.
      if (*p >= '0' && *p <= '9') rangeStart = readDecimal(p);
      rangeTotal = http_headers::rangeTotal(p);
    }
  } else if (isField(line, size, "Content-Length")) {
    const char* p = text.c_str() + std::strlen("Content-Length:");
    while (*p == ' ' || *p == '\t') ++p;
    if (*p >= '0' && *p <= '9') contentLength = readDecimal(p);
  } else if (isField(line, size, "Retry-After")) {
    const char* p = text.c_str() + std::strlen("Retry-After:");
    while (*p == ' ' || *p == '\t') ++p;
    // Kept as raw text, trailing blanks included, for retryAfterMs to interpret.
    retryAfter = p;
  } else if (isField(line, size, "Content-Encoding")) {
    const size_t skip = std::strlen("Content-Encoding:");
    contentEncoding = trimmed(line + skip, size - skip);
  } else if (isField(line, size, "ETag")) {
    const size_t skip = std::strlen("ETag:");
    etag = trimmed(line + skip, size - skip);
  } else if (isField(line, size, "Last-Modified")) {
    const size_t skip = std::strlen("Last-Modified:");
    lastModified = trimmed(line + skip, size - skip);
  }
}

// No Content-Encoding, or "identity" in any letter case, means the body bytes are the file's own
// bytes.
bool Response::identityEncoded() const { return contentEncoding.empty() || sameToken(contentEncoding, "identity"); }

Validator Validator::of(const std::string& etag, const std::string& lastModified) {
  Validator v;
  // A strong ETag is a quoted text; "W/" marks a weak one.
  if (etag.size() >= 2 && etag.front() == '"' && etag.back() == '"') v.etag = etag;
  v.lastModified = lastModified;
  return v;
}

std::string Validator::describe() const {
  if (!etag.empty()) return "ETag " + etag;
  if (!lastModified.empty()) return "Last-Modified " + lastModified;
  return "none";
}

bool sameVersion(const Validator& a, const Validator& b) {
  // If either side has a strong ETag, both must carry the same one; otherwise the Last-Modified
  // texts must match exactly, so two answers with no validator count as the same version.
  if (!a.etag.empty() || !b.etag.empty()) return a.etag == b.etag;
  return a.lastModified == b.lastModified;
}

bool otherVersion(const Validator& probe, const Validator& answer) {
  // Unlike sameVersion, a change is reported only when a validator is present on both sides and
  // differs; one missing on either side gives false.
  if (!probe.etag.empty() && !answer.etag.empty()) return probe.etag != answer.etag;
  if (!probe.lastModified.empty() && !answer.lastModified.empty()) return probe.lastModified != answer.lastModified;
  return false;
}

uint32_t retryAfterMs(const std::string& value, uint32_t minMs, uint32_t maxMs) {
  int64_t ms = -1;
  if (!value.empty() && value[0] >= '0' && value[0] <= '9') {
    const int64_t seconds = readDecimal(value.c_str());
    // More than maxMs/1000 seconds takes maxMs directly, so seconds*1000 cannot overflow: "120"
    // with maxMs 60000 gives 60000.
    ms = seconds > maxMs / 1000 ? maxMs : seconds * 1000;
  } else if (!value.empty()) {
    // An HTTP date becomes a delay from now; a past date goes negative and so returns minMs.
    const time_t when = curl_getdate(value.c_str(), nullptr);
    if (when != -1) {
      const int64_t delta = static_cast<int64_t>(when) - static_cast<int64_t>(std::time(nullptr));
      ms = delta > static_cast<int64_t>(maxMs / 1000) ? maxMs : delta * 1000;
    }
  }
  // An unparsable date or an empty value leaves ms at -1, which also returns minMs; "2" with minMs
  // 5000 gives 5000.
  if (ms < minMs) return minMs;
  if (ms > maxMs) return maxMs;
  return static_cast<uint32_t>(ms);
}

}  // namespace http_headers
