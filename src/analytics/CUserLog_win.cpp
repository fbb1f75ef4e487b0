// The process-wide analytics client and what it takes from this executable.
#include <windows.h>

#include <cstdio>
#include <new>
#include <vector>

#include "analytics/CUserLog.h"
#include "platform/Utf8.h"
#include "platform/win/TextCodec.h"
#include "analytics/UserLogVersion.h"
#include "WebLog.h"
#include "WebLogExports.h"
#include "platform/Proxy.h"
#include "krovlin_build_config.h"

std::string ReadFileVersionText(const std::wstring& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return {};
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed ||
      length < sizeof(VS_FIXEDFILEINFO))
    return {};
  // Four 16-bit values of at most five digits each, three dots and the terminator need 24 bytes,
  // so 32 always holds the text.
  char text[32];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
  return text;
}

// A null module names this executable. A result of MAX_PATH or more means the path was cut short,
// and empty text is returned rather than the version of a wrong path.
std::string ReadOwnVersionText() {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  return ReadFileVersionText(std::wstring(path, n));
}

// Allocation failure becomes null, which the client accepts as having no reporting object. The
// lambda holds its own copy of the shared finder, so the finder lives as long as the settings that
// call it.
IWebLog* CreateEventReportingObject(std::shared_ptr<qv::platform::ProxyFinder> proxies) {
  weblog::WebLogSettings settings = weblog::WebLogSettings::Defaults();
  // Events go the way the download goes: the proxy the system's rules name for the collector.
  if (proxies) settings.post.proxyFor = [proxies](const std::string& url) { return proxies->proxyFor(url); };
  try {
    return new weblog::WebLog(std::move(settings));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

CUserLog& CUserLog::instance() {
  // A function-local static is built once, and the options lambda runs only for that construction.
  // The object and DestroyExportObj are paired in one pointer, so the object created here is
  // destroyed through that export.
  static CUserLog client(WebLogPtr(CreateEventReportingObject(qv::platform::systemProxyFinder()), &DestroyExportObj), [] {
    Options o;
    o.versionText = ReadOwnVersionText();
    o.trackingId = KROVLIN_TRACKING_ID;
    return o;
  }());
  return client;
}

void CUserLog::setContext(int siteId, const std::wstring& downloadUrl, const std::wstring& productName) {
  // The URL goes to the ANSI code page and the product name to UTF-8, the encodings the narrow
  // overload expects.
  setContext(siteId, qv::platform::FromWide(downloadUrl, CP_ACP), qv::platform::toUtf8(productName));
}
