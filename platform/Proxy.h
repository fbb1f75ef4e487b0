// Which proxy an address goes through, as the system's settings say.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace qv::platform {

class ProxyFinder {
 public:
  virtual ~ProxyFinder() = default;
  // "" for a direct connection, else the proxy ("host:port" or "scheme://host:port").
  // Called from several workers at once.
  virtual std::string proxyFor(const std::string& url) = 0;
};

// The system's finder; null where libcurl's own choice (the environment's proxy variables)
// is the system's.
std::shared_ptr<ProxyFinder> systemProxyFinder();

}  // namespace qv::platform

namespace qv::platform::proxy_rules {

// The proxy the system's static setting names for url: proxyList is either one proxy for every
// scheme ("host:port") or entries per scheme ("http=h:1;https=h:2;socks=h:3"); bypass is the
// list of hosts reached directly ("*.corp.example;10.*;<local>"). "" for a direct connection.
std::string pick(const std::string& proxyList, const std::string& bypass, const std::string& url);

// The first proxy of a list a proxy script returned ("h:1; h:2", "h:1 h:2"); "" for none.
std::string first(const std::string& proxyList);

}  // namespace qv::platform::proxy_rules
