#include <cctype>
#include <vector>

#include "platform/Proxy.h"

namespace qv::platform::proxy_rules {
namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Entries split at ';', blanks or tabs, empty ones dropped.
std::vector<std::string> entries(const std::string& list) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : list) {
    if (c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// '*' matches any run of characters; letter case does not count.
bool globMatch(const char* pattern, const char* text) {
  if (*pattern == '\0') return *text == '\0';
  if (*pattern == '*') return globMatch(pattern + 1, text) || (*text != '\0' && globMatch(pattern, text + 1));
  return *text != '\0' && std::tolower(static_cast<unsigned char>(*pattern)) ==
                              std::tolower(static_cast<unsigned char>(*text)) &&
         globMatch(pattern + 1, text + 1);
}

struct Address {
  std::string scheme, host, hostPort;
};

Address split(const std::string& url) {
  Address a;
  const size_t colon = url.find("://");
  if (colon == std::string::npos) return a;
  a.scheme = lower(url.substr(0, colon));
  const size_t start = colon + 3;
  size_t end = url.find_first_of("/?#", start);
  if (end == std::string::npos) end = url.size();
  a.hostPort = lower(url.substr(start, end - start));
  const size_t at = a.hostPort.rfind('@');
  if (at != std::string::npos) a.hostPort = a.hostPort.substr(at + 1);
  a.host = a.hostPort;
  if (!a.host.empty() && a.host[0] == '[') {
    const size_t close = a.host.find(']');
    a.host = a.host.substr(0, close == std::string::npos ? a.host.size() : close + 1);
  } else {
    const size_t port = a.host.find(':');
    if (port != std::string::npos) a.host = a.host.substr(0, port);
  }
  return a;
}

bool bypassed(const std::string& bypass, const Address& a) {
  for (const std::string& rule : entries(bypass)) {
    if (lower(rule) == "<local>") {
      if (a.host.find('.') == std::string::npos && a.host.find(':') == std::string::npos) return true;
    } else if (globMatch(rule.c_str(), a.host.c_str()) || globMatch(rule.c_str(), a.hostPort.c_str())) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string pick(const std::string& proxyList, const std::string& bypass, const std::string& url) {
  const Address a = split(url);
  if (a.host.empty() || bypassed(bypass, a)) return "";
  std::string plain, forScheme, socks;
  for (const std::string& e : entries(proxyList)) {
    const size_t eq = e.find('=');
    if (eq == std::string::npos) {
      if (plain.empty()) plain = e;
      continue;
    }
    const std::string scheme = lower(e.substr(0, eq));
    const std::string proxy = e.substr(eq + 1);
    if (proxy.empty()) continue;
    if (scheme == a.scheme && forScheme.empty()) forScheme = proxy;
    if (scheme == "socks" && socks.empty()) socks = proxy;
  }
  if (!forScheme.empty()) return forScheme;
  if (!plain.empty()) return plain;
  if (!socks.empty()) return "socks4://" + socks;
  return "";
}

std::string first(const std::string& proxyList) {
  const std::vector<std::string> all = entries(proxyList);
  return all.empty() ? "" : all.front();
}

}  // namespace qv::platform::proxy_rules
