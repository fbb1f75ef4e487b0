#include "platform/win/WinInetGet.h"

#include <windows.h>
#include <wininet.h>
#include <mmsystem.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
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

int getOnSession(HINTERNET session, const std::string& url, std::string& answer, const WinInetGetOptions& options,
                 DWORD start);

int getOnce(const std::string& url, std::string& answer, const WinInetGetOptions& options, DWORD start) {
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

  return getOnSession(session.get(), url, answer, options, start);
}

// What a request on its own thread hands back; shared, since the caller may have gone.
struct Pending {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  int rc = -1;
  std::string body;
};

}  // namespace

int WinInetGet(const std::string& url, std::string& answer, const WinInetGetOptions& options) {
  const DWORD start = GetTickCount();
  if (options.totalTimeoutMs == 0) return getOnce(url, answer, options, start);
  // A server can hold one read (of the headers, which are read before any call returns) for as
  // long as it sends a byte within the receive time-out, and closing a handle does not cut a
  // read that blocks. The request runs on a thread of its own and we wait for it only until
  // the deadline; a request left behind ends on its own (its handles with it) and is dropped.
  auto pending = std::make_shared<Pending>();
  try {
    std::thread([pending, url, options, start] {
      std::string body;
      const int rc = getOnce(url, body, options, start);
      std::lock_guard<std::mutex> lock(pending->mutex);
      pending->rc = rc;
      pending->body = std::move(body);
      pending->done = true;
      pending->finished.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return getOnce(url, answer, options, start);  // no thread: the deadline holds between reads only
  }
  std::unique_lock<std::mutex> lock(pending->mutex);
  if (!pending->finished.wait_for(lock, std::chrono::milliseconds(options.totalTimeoutMs),
                                  [&pending] { return pending->done; }))
    return kWinInetDeadline;
  answer += pending->body;
  return pending->rc;
}

namespace {

int getOnSession(HINTERNET session, const std::string& url, std::string& answer, const WinInetGetOptions& options,
                 DWORD start) {
  InternetHandle request(InternetOpenUrlA(session, url.c_str(), kHeaders, sizeof kHeaders - 1,
                                          INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                                              INTERNET_FLAG_PRAGMA_NOCACHE,
                                          0));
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

  // Only what has arrived is read, so that a server that sends a byte now and then (which
  // keeps the receive time-out from firing) meets the deadline between two reads.
  const size_t before = answer.size();
  std::vector<char> chunk(kChunk);
  for (;;) {
    if (options.totalTimeoutMs != 0 && GetTickCount() - start >= options.totalTimeoutMs) {
      answer.resize(before);
      return kWinInetDeadline;
    }
    DWORD available = 0;
    if (!InternetQueryDataAvailable(request.get(), &available, 0, 0)) return -1;
    DWORD read = 0;
    if (!InternetReadFile(request.get(), chunk.data(), available < kChunk ? (available ? available : 1) : kChunk, &read))
      return -1;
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
