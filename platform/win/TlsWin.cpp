#include "platform/Tls.h"

namespace qv::platform {

// The system's TLS keeps its buffers for the life of a connection already.
CURLcode tuneTls(CURL*) { return CURLE_OK; }

}  // namespace qv::platform
