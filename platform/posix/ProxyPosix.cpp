#include "platform/Proxy.h"

namespace qv::platform {

// libcurl reads http_proxy, https_proxy and no_proxy itself.
std::shared_ptr<ProxyFinder> systemProxyFinder() { return nullptr; }

}  // namespace qv::platform
