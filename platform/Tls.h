// Settings of the TLS library under libcurl that libcurl has no option for.
#pragma once

#include <curl/curl.h>

namespace qv::platform {

// Applies them to a handle before its transfer; where the TLS library needs none (the
// system's own, on Windows) this does nothing.
CURLcode tuneTls(CURL* handle);

}  // namespace qv::platform
