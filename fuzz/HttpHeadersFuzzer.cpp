// Header text of a probe answer and the header lines of a range answer. Kept thin: one call
// per reader of header text, so it follows the engine's API as it changes.
#include <cstddef>
#include <cstdint>
#include <string>

#include <easylogging++.h>

#include "engine/HttpHeaders.h"

INITIALIZE_EASYLOGGINGPP

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  (void)http_headers::contentLength(text);
  (void)http_headers::status(text);
  std::string target;
  if (http_headers::location(text, &target)) (void)http_headers::resolve("http://127.0.0.1/dir/file.exe", target);

  // The same text as the lines of a range answer, as libcurl hands them over one by one.
  http_headers::Response response;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    response.addLine(text.data() + start, end - start);
    start = end;
  }
  (void)http_headers::retryAfterMs(response.retryAfter, 100, 60000);
  (void)response.identityEncoded();
  const http_headers::Validator answered = response.validator();
  const http_headers::Validator probed = http_headers::Validator::of("\"v1\"", "Tue, 15 Dec 2026 10:00:00 GMT");
  (void)http_headers::sameVersion(probed, answered);
  (void)http_headers::otherVersion(probed, answered);
  (void)answered.describe();
  (void)http_headers::readDecimal(text.c_str());
  return 0;
}
