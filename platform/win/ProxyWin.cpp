#include <map>
#include <mutex>

#include <windows.h>
#include <winhttp.h>

#include "platform/Proxy.h"
#include "platform/Utf8.h"

namespace qv::platform {
namespace {

// Frees what the internet service allocated for us.
struct GlobalText {
  LPWSTR p = nullptr;
  ~GlobalText() {
    if (p) GlobalFree(p);
  }
  std::string utf8() const { return p ? toUtf8(p) : std::string(); }
};

struct SessionDeleter {
  void operator()(void* h) const { WinHttpCloseHandle(h); }
};

// The user's settings as the browser keeps them: a fixed proxy, a proxy script, or the
// network's own proxy discovery. Answers are kept per address, since discovery is slow.
class UserProxyFinder final : public ProxyFinder {
 public:
  std::string proxyFor(const std::string& url) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto known = answers_.find(url);
    if (known != answers_.end()) return known->second;
    const std::string proxy = find(url);
    answers_[url] = proxy;
    return proxy;
  }

 private:
  std::string find(const std::string& url) {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return "";
    GlobalText autoUrl{config.lpszAutoConfigUrl}, list{config.lpszProxy}, bypass{config.lpszProxyBypass};
    if (config.fAutoDetect || autoUrl.p) {
      std::string scripted;
      if (fromScript(url, config.fAutoDetect != FALSE, autoUrl.p, &scripted)) return scripted;
    }
    return proxy_rules::pick(list.utf8(), bypass.utf8(), url);
  }

  // True when discovery or the script gave an answer (which may be a direct connection).
  bool fromScript(const std::string& url, bool detect, LPCWSTR scriptUrl, std::string* proxy) {
    if (!session_) {
      session_.reset(WinHttpOpen(L"Krovlin Setup", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, 0));
      if (!session_) return false;
    }
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (detect) {
      options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
      options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    if (scriptUrl) {
      options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
      options.lpszAutoConfigUrl = scriptUrl;
    }
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    const std::wstring wideUrl = fromUtf8(url);
    if (!WinHttpGetProxyForUrl(session_.get(), wideUrl.c_str(), &options, &info)) return false;
    GlobalText found{info.lpszProxy}, skip{info.lpszProxyBypass};
    *proxy = info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY ? proxy_rules::first(found.utf8()) : "";
    return true;
  }

  std::mutex mutex_;
  std::unique_ptr<void, SessionDeleter> session_;
  std::map<std::string, std::string> answers_;
};

}  // namespace

std::shared_ptr<ProxyFinder> systemProxyFinder() { return std::make_shared<UserProxyFinder>(); }

}  // namespace qv::platform
