// Reading the parts of HTTP answers that the engine uses. Field names are matched without
// regard to letter case, at the start of a line, in the last answer of a text only (proxies,
// 100 Continue and redirects leave several answers in one text).
#pragma once

#include <cstdint>
#include <string>

namespace http_headers {

// Decimal number after leading blanks, up to the first non-digit; nothing readable
// (or a number beyond 64 bits) gives 0.
int64_t readDecimal(const char* text);

// A field value equal to token, without regard to letter case ("Bytes" is "bytes").
bool sameToken(const std::string& value, const char* token);

// The last answer of a header text: from its status line ("HTTP/...") on; the whole text
// when it holds no status line.
std::string lastAnswer(const std::string& headerText);

// The value of the first field called name (without its colon) in the last answer, blanks
// around it removed. False when the answer has no such field.
bool field(const std::string& headerText, const char* name, std::string* value);

// The total of a Content-Range value ("bytes a-b/n" or "bytes */n"); -1 when it names none.
int64_t rangeTotal(const std::string& contentRange);

// The length the last answer announces: the total of its Content-Range when it has one,
// else its Content-Length; 0 when it has neither.
int64_t contentLength(const std::string& headerText);

// Status code of the last answer in the text; 0 when there is none.
long status(const std::string& headerText);

// The Location field of the last answer when that answer is a redirect (3xx). False otherwise.
bool location(const std::string& headerText, std::string* value);

// Resolves a Location value (absolute or relative) against the address it came from.
// Empty when the result is no valid address.
std::string resolve(const std::string& base, const std::string& location);

// The scheme of an address in lower case ("http", "https"); empty when it has none.
std::string scheme(const std::string& address);

// What tells one version of the remote file from another: its ETag when that is a strong one
// (a weak one, "W/...", may not be sent in If-Range), and its Last-Modified.
struct Validator {
  std::string etag;          // strong only; empty when absent or weak
  std::string lastModified;  // empty when absent

  // From the fields as an answer gave them.
  static Validator of(const std::string& etag, const std::string& lastModified);
  bool empty() const { return etag.empty() && lastModified.empty(); }
  // The value of If-Range: the ETag, else the Last-Modified.
  const std::string& ifRange() const { return etag.empty() ? lastModified : etag; }
  // For the log: ETag "x", Last-Modified ..., or none.
  std::string describe() const;
};

// True when two validators name the same version: their ETags are equal when either has one,
// else their Last-Modified. Two empty ones are the same (nothing tells them apart).
bool sameVersion(const Validator& a, const Validator& b);
// True when an answer's validator shows another version than the probe's: a field both have
// differs. An answer without the probe's kind of field says nothing.
bool otherVersion(const Validator& probe, const Validator& answer);

// One header line (without line end) of a segment answer.
struct Response {
  long status = 0;
  int64_t rangeStart = -1;  // first byte of "Content-Range: bytes a-b/n", -1 when absent
  int64_t rangeTotal = -1;  // its n, -1 when absent or "*"
  int64_t contentLength = -1;  // -1 when absent
  std::string retryAfter;
  std::string contentEncoding;  // empty when absent
  std::string etag;             // as given, weak or strong
  std::string lastModified;
  Validator validator() const { return Validator::of(etag, lastModified); }
  // The body is the file's own bytes: no Content-Encoding, or "identity".
  bool identityEncoded() const;
  void reset() { *this = Response(); }
  void addLine(const char* line, size_t size);
};

// Milliseconds to wait for a Retry-After value (seconds or an HTTP date), between minMs
// and maxMs; minMs when the value is empty or unreadable.
uint32_t retryAfterMs(const std::string& value, uint32_t minMs, uint32_t maxMs);

}  // namespace http_headers
