// Reading the parts of HTTP answers that the engine uses.
#pragma once

#include <cstdint>
#include <string>

namespace http_headers {

// Decimal number after leading blanks, up to the first non-digit; nothing readable
// (or a number beyond 64 bits) gives 0.
int64_t readDecimal(const char* text);

// The length the probe answer announces: the total of "Content-Range:" when present (read
// up to a later "Server:"), else "Content-Length:"; 0 when neither is there.
int64_t contentLength(const std::string& headerText);

// Status code of the last answer in the text ("HTTP/x y ..." line); 0 when there is none.
long status(const std::string& headerText);

// "Location:" anywhere in the text (exact letter case): the value after ": " up to the line
// end. False when there is none.
bool location(const std::string& headerText, std::string* value);

// Resolves a Location value (absolute or relative) against the address it came from.
// Empty when the result is no valid address.
std::string resolve(const std::string& base, const std::string& location);

// One header line (without line end) of a segment answer.
struct Response {
  long status = 0;
  int64_t rangeStart = -1;  // first byte of "Content-Range: bytes a-b/n", -1 when absent
  std::string retryAfter;
  void reset() { *this = Response(); }
  void addLine(const char* line, size_t size);
};

// Milliseconds to wait for a Retry-After value (seconds or an HTTP date), between minMs
// and maxMs; minMs when the value is empty or unreadable.
uint32_t retryAfterMs(const std::string& value, uint32_t minMs, uint32_t maxMs);

}  // namespace http_headers
