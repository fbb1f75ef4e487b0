#include "WinInetGet.h"

#include <windows.h>
#include <wininet.h>
#include <mmsystem.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace qv::platform {

namespace {

struct InternetCloser {
  void operator()(HINTERNET h) const { InternetCloseHandle(h); }
};
using InternetHandle = std::unique_ptr<std::remove_pointer_t<HINTERNET>, InternetCloser>;

constexpr char kHeaders[] =
    "Accept: */*\r\nAccept-Language: zh-cn\r\n"
    "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)";
constexpr DWORD kChunk = 16384;

// Closes the session at the deadline from a pool thread: WinInet then ends the call that
// blocks on it (and every handle made from it) at once.
struct Deadline {
  HINTERNET session = nullptr;
  std::atomic<bool> fired{false};
  HANDLE timer = nullptr;

  static VOID CALLBACK Fire(PVOID self, BOOLEAN) {
    auto* d = static_cast<Deadline*>(self);
    d->fired = true;
    InternetCloseHandle(d->session);
  }
  bool arm(HINTERNET s, DWORD ms) {
    session = s;
    return ms == 0 || CreateTimerQueueTimer(&timer, nullptr, Fire, this, ms, 0, WT_EXECUTEONLYONCE);
  }
  // Waits for a running Fire; true when it ran (the session is closed then).
  bool disarm() {
    if (timer) DeleteTimerQueueTimer(nullptr, timer, INVALID_HANDLE_VALUE);
    timer = nullptr;
    return fired.load();
  }
};

int getOnSession(HINTERNET session, const std::string& url, std::string& answer, const WinInetGetOptions& options,
                 InternetHandle& request);

}  // namespace

int WinInetGet(const std::string& url, std::string& answer, const WinInetGetOptions& options) {
  DWORD flags = 0;
  InternetGetConnectedState(&flags, 0);
  char agent[32];
  std::snprintf(agent, sizeof agent, "Agent%ld", static_cast<long>(timeGetTime()));
  const DWORD access =
      (flags & INTERNET_CONNECTION_PROXY) ? INTERNET_OPEN_TYPE_PRECONFIG : INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY;

  InternetHandle session(InternetOpenA(agent, access, nullptr, nullptr, 0));
  if (!session) {
    std::printf("Internet Open Fail!\n\r");
    return -1;
  }
  DWORD connectTimeout = options.connectTimeoutMs, receiveTimeout = options.receiveTimeoutMs;
  InternetSetOptionW(session.get(), INTERNET_OPTION_CONNECT_TIMEOUT, &connectTimeout, sizeof connectTimeout);
  InternetSetOptionW(session.get(), INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT, &receiveTimeout, sizeof receiveTimeout);

  Deadline deadline;
  if (!deadline.arm(session.get(), options.totalTimeoutMs)) return -1;
  InternetHandle request;
  const size_t before = answer.size();
  const int rc = getOnSession(session.get(), url, answer, options, request);
  if (deadline.disarm()) {
    // Closed with the session by the deadline.
    (void)request.release();
    (void)session.release();
    answer.resize(before);
    return kWinInetDeadline;
  }
  return rc;
}

namespace {

int getOnSession(HINTERNET session, const std::string& url, std::string& answer, const WinInetGetOptions& options,
                 InternetHandle& request) {
  request.reset(InternetOpenUrlA(session, url.c_str(), kHeaders, sizeof kHeaders - 1,
                                 INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE, 0));
  if (!request) {
    std::printf("can not open the URL!");
    return -1;
  }

  DWORD status = 0, size = sizeof status;
  if (!HttpQueryInfoA(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) ||
      status != 200)
    return -1;

  // An announced length above the limit is refused before any byte is read.
  char lengthText[32] = {};
  DWORD lengthSize = sizeof lengthText - 1;
  if (HttpQueryInfoA(request.get(), HTTP_QUERY_CONTENT_LENGTH, lengthText, &lengthSize, nullptr)) {
    const unsigned long long announced = std::strtoull(lengthText, nullptr, 10);
    if (announced > options.maxBodyBytes) return kWinInetBodyTooLarge;
  }

  const size_t before = answer.size();
  std::vector<char> chunk(kChunk);
  for (;;) {
    DWORD read = 0;
    if (!InternetReadFile(request.get(), chunk.data(), kChunk, &read)) return -1;
    if (read == 0) return 0;
    if (answer.size() - before + read > options.maxBodyBytes) {
      answer.resize(before);
      return kWinInetBodyTooLarge;
    }
    answer.append(chunk.data(), read);
  }
}

}  // namespace

}  // namespace qv::platform
