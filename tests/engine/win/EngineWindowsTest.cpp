// The engine's Windows seams, and whole downloads through them.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <vector>
#include <sstream>
#include <string>

#include <easylogging++.h>
#include <gtest/gtest.h>

#include "engine/DownLoadImpl.h"
#include "platform/File.h"
#include "platform/Md5.h"
#include "platform/Proxy.h"
#include "engine/CDownloader.h"
#include "platform/CurlHandles.h"
#include <curl/curl.h>
#include "platform/Thread.h"
#include "platform/Ticks.h"
#include "platform/Utf8.h"
#include "platform/win/Registry.h"
#include "platform/win/TempFolder.h"
#include "tests/support/UserProxySetting.h"

INITIALIZE_EASYLOGGINGPP

namespace {

using qv::platform::fromUtf8;
using qv::platform::toUtf8;

// A folder of its own under the Windows temporary folder, with a name in two scripts.
class TempDir {
 public:
  TempDir() {
    path_ = qv::platform::win::TemporaryFolder() + L"qv engine \u0442\u0435\u0441\u0442 \u6d4b\u8bd5 " + std::to_wstring(GetCurrentProcessId()) +
            L"-" + std::to_wstring(counter_++);
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~TempDir() {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((path_ + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((path_ + L"\\" + fd.cFileName).c_str());
      } while (FindNextFileW(h, &fd));
      FindClose(h);
    }
    RemoveDirectoryW(path_.c_str());
  }
  std::wstring file(const std::wstring& name) const { return path_ + L"\\" + name; }

 private:
  static inline int counter_ = 0;
  std::wstring path_;
};

std::string readAll(const std::wstring& path) {
  qv::platform::StdioFile f = qv::platform::StdioFile::open(toUtf8(path), "rb");
  std::string out;
  if (!f) return out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) out.append(buf, n);
  return out;
}

void writeAll(const std::wstring& path, const std::string& content) {
  qv::platform::StdioFile f = qv::platform::StdioFile::open(toUtf8(path), "wb");
  ASSERT_TRUE(f);
  ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), f.get()), content.size());
}

size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// A GET that ignores every proxy setting.
std::string directGet(const std::string& url) {
  std::string out;
  const qv::curl::Easy handle(curl_easy_init());
  CURL* h = handle.get();
  if (!h) return out;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &out);
  curl_easy_perform(h);
  return out;
}

std::string pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 1000) % 251);
  return s;
}

// What a failed write's code means, in Windows' codes; and a flush of an open output.
TEST(WindowsSeams, WriteErrorsAreToldApartAndOutputsFlush) {
  struct Case {
    uint32_t code;
    qv::platform::WriteFault fault;
  };
  const Case cases[] = {
      {ERROR_DISK_FULL, qv::platform::WriteFault::DiskFull},
      {ERROR_HANDLE_DISK_FULL, qv::platform::WriteFault::DiskFull},
      {1295, qv::platform::WriteFault::DiskFull},  // ERROR_DISK_QUOTA_EXCEEDED
      {ERROR_FILE_TOO_LARGE, qv::platform::WriteFault::FileTooLarge},
      {ERROR_ACCESS_DENIED, qv::platform::WriteFault::Other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qv::platform::classifyWriteError(c.code), c.fault) << c.code;
    EXPECT_FALSE(qv::platform::systemErrorText(c.code).empty()) << c.code;
  }
  TempDir dir;
  qv::platform::OutputFile out;
  ASSERT_TRUE(out.open(toUtf8(dir.file(L"f.bin"))));
  uint32_t error = 1;
  EXPECT_EQ(out.writeAt(5, "abc", 3, &error), 3u);
  EXPECT_EQ(error, 0u);
  EXPECT_EQ(out.flush(), 0u);
  EXPECT_EQ(out.size(), 8);
}

TEST(WindowsSeams, FilesWithNamesInAnyScript) {
  TempDir dir;
  const std::string path = toUtf8(dir.file(L"\u0410\u043d\u043d\u0430 \u4e0b\u8f7d.bin"));
  {
    auto f = qv::platform::StdioFile::open(path, "wb+");
    ASSERT_TRUE(f);
    ASSERT_TRUE(f.seek(5));
    std::fwrite("xyz", 1, 3, f.get());
  }
  EXPECT_TRUE(qv::platform::fileExists(path));
  EXPECT_EQ(readAll(fromUtf8(path)), std::string("\0\0\0\0\0xyz", 8));
  {
    auto f = qv::platform::StdioFile::open(path, "rb+");
    ASSERT_TRUE(f.truncate(2));
  }
  EXPECT_EQ(readAll(fromUtf8(path)).size(), 2u);

  const std::string next = path + ".tmp";
  writeAll(fromUtf8(next), "new");
  ASSERT_TRUE(qv::platform::replaceFile(next, path));
  EXPECT_EQ(readAll(fromUtf8(path)), "new");
  EXPECT_FALSE(qv::platform::fileExists(next));
  EXPECT_TRUE(qv::platform::removeFile(path));
  EXPECT_FALSE(qv::platform::fileExists(path));

  qv::platform::InputFile in;
  EXPECT_EQ(in.open(path), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
}

TEST(WindowsSeams, CryptoApiDigests) {
  TempDir dir;
  struct Case {
    std::string content;
    const char* digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {pattern(3 * 1048576 + 5), "25bb7995ef0eac47cce331dbef4480ca"},  // several chunks
  };
  CDownLoadImpl impl;
  for (const auto& c : cases) {
    const std::wstring path = dir.file(L"\u5b89\u88c5.exe");
    writeAll(path, c.content);
    const std::wstring digest = fromUtf8(c.digest);
    EXPECT_EQ(impl.checkMD5(path, L"", digest, L"1.0.0.0"), 1) << c.digest;
    EXPECT_EQ(readAll(path + L".db"), std::string("1.0.0.0###") + c.digest);
    EXPECT_EQ(impl.checkMD5(path, L"0", L"", L"1.0.0.0"), 0) << c.digest;
  }
  EXPECT_EQ(impl.checkMD5(dir.file(L"missing.exe"), L"", L"", L"1"), static_cast<int>(ERROR_FILE_NOT_FOUND));
}

TEST(WindowsSeams, TicksEventsAndThreads) {
  const uint32_t before = qv::platform::tickCount();
  qv::platform::WakeEvent event;
  ASSERT_TRUE(event.valid());
  EXPECT_FALSE(event.waitFor(30));
  EXPECT_GE(qv::platform::tickDiff(qv::platform::tickCount(), before), 20u);
  EXPECT_EQ(qv::platform::tickDiff(5, 0xFFFFFFF0u), 21u);

  qv::platform::WakeEvent reply;
  qv::platform::Thread t;
  ASSERT_TRUE(t.start([&] {
    event.wait();
    reply.signal();
  }));
  event.signal();
  EXPECT_TRUE(reply.waitFor(5000));
  t.join();
  EXPECT_FALSE(reply.waitFor(0));  // auto-reset
}

// The test network may be loopback alone, which the system does not count as a connection.
DownloadSettings loopbackOnly() {
  DownloadSettings settings;
  settings.isConnected = [] { return true; };
  return settings;
}

class Downloads : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* port = std::getenv("QV_TEST_SERVER_PORT");
    const char* root = std::getenv("QV_TEST_SERVER_ROOT");
    if (!port || !root) GTEST_SKIP() << "run through run-with-test-server.sh";
    base_ = std::string("http://127.0.0.1:") + port;
    port_ = port;
    if (const char* proxy = std::getenv("QV_TEST_PROXY_PORT")) proxyPort_ = proxy;
    if (const char* tls = std::getenv("QV_TEST_TLS_PORT")) tlsPort_ = tls;
    if (const char* cert = std::getenv("QV_TEST_TLS_CERT")) tlsCert_ = toUtf8(windowsPath(cert));
    if (const char* other = std::getenv("QV_TEST_OTHER_CERT")) otherCert_ = toUtf8(windowsPath(other));
    root_ = windowsPath(root);
    el::Configurations conf;
    conf.setToDefault();
    conf.set(el::Level::Global, el::ConfigurationType::ToStandardOutput, "false");
    el::Loggers::reconfigureLogger("default", conf);
  }
  // A Unix path seen through Wine's drive for the Unix root.
  static std::wstring windowsPath(const char* unixPath) {
    std::wstring r = L"Z:" + fromUtf8(unixPath);
    for (auto& ch : r)
      if (ch == L'/') ch = L'\\';
    return r;
  }
  // Body bytes the test server has sent since its counters were last reset.
  long long servedBytes() const {
    const std::string stats = directGet(base_ + "/stats");
    const size_t at = stats.find("\"body_bytes\": ");
    return at == std::string::npos ? -1 : std::atoll(stats.c_str() + at + 14);
  }
  std::string base_;
  std::string port_;
  std::string proxyPort_;
  std::string tlsPort_;
  std::string tlsCert_;    // the server's certificate, to trust
  std::string otherCert_;  // one that has nothing to do with the server
  std::wstring root_;
};

using qvtest::UserProxySetting;

TEST_F(Downloads, ArriveIntactInAFolderWithAnyScriptAndResume) {
  const std::string content = pattern(5 * 1048576 + 123);
  writeAll(root_ + L"\\win.bin", content);
  TempDir dir;
  const std::wstring out = dir.file(L"\u0444\u0430\u0439\u043b \u6587\u4ef6.bin");
  CDownLoadImpl impl(nullptr, nullptr, loopbackOnly());
  ASSERT_EQ(impl.SuperDownloadFile(fromUtf8(base_ + "/win.bin?drop_after=200000&drop_first=4"), out, L""), 1);
  EXPECT_TRUE(readAll(out) == content);
  EXPECT_FALSE(readAll(out + L".xml").empty());
  // Complete already: kept as it is.
  EXPECT_EQ(impl.SuperDownloadFile(fromUtf8(base_ + "/win.bin"), out, L""), 1);
  EXPECT_TRUE(readAll(out) == content);
}

// Over HTTPS through the system's TLS, to a host name (Wine's TLS matches no address in a
// certificate), trusting the test server's certificate through caFile: a fresh download, and
// one stopped part-way that resumes and fetches only what is missing.
TEST_F(Downloads, OverHttpsFreshAndResumed) {
  if (tlsPort_.empty() || tlsCert_.empty()) GTEST_SKIP() << "run through run-with-test-server.sh";
  const std::string content = pattern(6 * 1048576 + 7);
  writeAll(root_ + L"\\secure.bin", content);
  const std::string url = "https://localhost:" + tlsPort_ + "/secure.bin";
  DownloadSettings settings = loopbackOnly();
  settings.caFile = tlsCert_;
  TempDir dir;

  const std::wstring fresh = dir.file(L"fresh.bin");
  CDownLoadImpl impl(nullptr, nullptr, settings);
  ASSERT_EQ(impl.SuperDownloadFile(fromUtf8(url), fresh, L""), 1) << describe(impl.lastFailure());
  EXPECT_TRUE(readAll(fresh) == content);

  // The first run stops itself once a third of the file is in (the server sends it slowly).
  const std::string out = toUtf8(dir.file(L"\u0432\u043e\u0437\u043e\u0431\u043d.bin"));
  int64_t before = 0;
  {
    TransferOptions options;
    options.caFile = tlsCert_;
    CDownloader d(url + "?rate=1000000", out, out + ".xml", 4, options);
    ASSERT_EQ(d.downloadInit(), ERR_OK);
    d.start();
    const uint32_t started = qv::platform::tickCount();
    while (d.getProgress().downloadedBytes.load() < 2 * 1048576 &&
           qv::platform::tickDiff(qv::platform::tickCount(), started) < 120000)
      Sleep(5);
    d.stop();
    d.waitDriver();
    before = d.getProgress().downloadedBytes.load();
  }
  ASSERT_GE(before, 2 * 1048576);
  ASSERT_LT(before, static_cast<int64_t>(content.size()));
  directGet(base_ + "/reset");
  settings.workers = 1;  // no range is cut, so the count below is exact
  CDownLoadImpl resumed(nullptr, nullptr, settings);
  ASSERT_EQ(resumed.SuperDownloadFile(fromUtf8(url), fromUtf8(out), L""), 1) << describe(resumed.lastFailure());
  EXPECT_TRUE(readAll(fromUtf8(out)) == content);
  const long long served = servedBytes();
  EXPECT_GT(served, 0);
  // Resumed: at least a mebibyte of what the first run wrote was not asked for again.
  EXPECT_LT(served, static_cast<long long>(content.size()) - 1048576);
}

// A secure connection that fails says why: the system's TLS words its reasons its own way.
// (Wine's TLS checks neither the chain nor the name against the system's store, so the
// untrusted case trusts an unrelated certificate instead, which libcurl checks itself.)
TEST_F(Downloads, ASecureConnectionThatFailsSaysWhy) {
  if (tlsPort_.empty() || tlsCert_.empty() || otherCert_.empty()) GTEST_SKIP() << "run through run-with-test-server.sh";
  writeAll(root_ + L"\\refused.bin", pattern(1000));
  struct Case {
    const char* name;
    std::string url;
    std::string trust;
    DownloadFailure failure;
  };
  const Case cases[] = {
      {"another certificate trusted", "https://localhost:" + tlsPort_ + "/refused.bin", otherCert_,
       DownloadFailure::CertificateUntrusted},
      {"trusted, but for another name", "https://127.0.0.1:" + tlsPort_ + "/refused.bin", tlsCert_,
       DownloadFailure::CertificateNameMismatch},
      {"not TLS at all", "https://localhost:" + port_ + "/refused.bin", tlsCert_, DownloadFailure::TlsHandshake},
  };
  for (const auto& c : cases) {
    TempDir dir;
    DownloadSettings settings = loopbackOnly();
    settings.caFile = c.trust;
    CDownLoadImpl impl(nullptr, nullptr, settings);
    EXPECT_EQ(impl.SuperDownloadFile(fromUtf8(c.url), dir.file(L"r.bin"), L""), -1) << c.name;
    EXPECT_EQ(impl.lastFailure(), c.failure) << c.name << ": " << describe(impl.lastFailure());
  }
}

// The engine goes where the user's settings send it: through the proxy for addresses it
// covers, directly for those on the bypass list. Other programs of this prefix use 127.0.0.1,
// which stays direct; this test's downloads name the server "localhost".
TEST_F(Downloads, GoThroughTheUsersProxy) {
  if (proxyPort_.empty()) GTEST_SKIP() << "run through run-with-test-server.sh";
  const std::string content = pattern(3 * 1048576 + 5);
  writeAll(root_ + L"\\proxied.bin", content);
  const std::string proxy = "127.0.0.1:" + proxyPort_;
  UserProxySetting setting(proxy, "127.0.0.1");
  ASSERT_TRUE(setting.ok());
  auto forwarded = [&] { return std::atoll(directGet("http://127.0.0.1:" + proxyPort_ + "/count").c_str()); };
  const long long before = forwarded();
  auto finder = qv::platform::systemProxyFinder();
  ASSERT_TRUE(finder);
  EXPECT_EQ(finder->proxyFor("http://localhost:" + port_ + "/proxied.bin"), proxy);
  EXPECT_EQ(finder->proxyFor(base_ + "/proxied.bin"), "");

  TempDir dir;
  CDownLoadImpl impl(nullptr, nullptr, loopbackOnly());
  ASSERT_EQ(impl.SuperDownloadFile(fromUtf8("http://localhost:" + port_ + "/proxied.bin"), dir.file(L"p.bin"), L""), 1);
  EXPECT_TRUE(readAll(dir.file(L"p.bin")) == content);
  // The probe and at least one request for each of the three ranges went through it.
  EXPECT_GE(forwarded() - before, 4);

  const long long between = forwarded();
  CDownLoadImpl direct(nullptr, nullptr, loopbackOnly());
  ASSERT_EQ(direct.SuperDownloadFile(fromUtf8(base_ + "/proxied.bin"), dir.file(L"d.bin"), L""), 1);
  EXPECT_EQ(forwarded(), between);
}

// A proxy script decides per address.
TEST_F(Downloads, AProxyScriptChoosesTheProxy) {
  if (proxyPort_.empty()) GTEST_SKIP() << "run through run-with-test-server.sh";
  const std::string proxy = "127.0.0.1:" + proxyPort_;
  writeAll(root_ + L"\\proxy.pac", "function FindProxyForURL(url, host) {\n"
                                    "  if (host == \"localhost\") return \"PROXY " + proxy + "\";\n"
                                    "  return \"DIRECT\";\n}\n");
  UserProxySetting setting("", "", base_ + "/proxy.pac");
  ASSERT_TRUE(setting.ok());
  auto finder = qv::platform::systemProxyFinder();
  EXPECT_EQ(finder->proxyFor("http://localhost:" + port_ + "/proxied.bin"), proxy);
  EXPECT_EQ(finder->proxyFor(base_ + "/proxied.bin"), "");
}

// The write lock lives in the process: another user's object of its old machine-wide name,
// even a mutex held for good, stalls no download.
TEST_F(Downloads, AnObjectOfTheOldWriteLockNameStallsNothing) {
  const std::string content = pattern(2 * 1048576 + 5);
  writeAll(root_ + L"\\locked.bin", content);
  TempDir dir;
  HANDLE squatter = CreateMutexW(nullptr, TRUE, L"mutex_for_downloadthread");
  ASSERT_NE(squatter, nullptr);
  CDownLoadImpl impl(nullptr, nullptr, loopbackOnly());
  EXPECT_EQ(impl.SuperDownloadFile(fromUtf8(base_ + "/locked.bin"), dir.file(L"l.bin"), L""), 1);
  EXPECT_TRUE(readAll(dir.file(L"l.bin")) == content);
  ReleaseMutex(squatter);
  CloseHandle(squatter);
}

TEST_F(Downloads, ARangeIgnoringServerIsFetchedInOneStream) {
  struct Reports : IDownloadProgressReceiver {
    void ShowDownloadProgress(int64_t done, int64_t) override {
      if (done < last) wentBack = true;
      last = done;
      if (stopAt > 0 && done >= stopAt && impl) impl->requestStop();
    }
    int64_t last = 0;
    bool wentBack = false;
    int64_t stopAt = 0;
    CDownLoadImpl* impl = nullptr;
  };
  struct Case {
    const char* name;
    const char* query;
    const char* firstQuery;  // a first run stopped half-way, for a resumed download
  };
  const Case cases[] = {
      {"fresh", "?strict_end=1&ignore_range=1", nullptr},
      {"resumed", "?strict_end=1&ignore_range=1", "?strict_end=1&rate=1000000"},
      {"ignoring ranges half-way", "?strict_end=1&ignore_range_after=3&rate=1000000&rate_first=3", nullptr},
  };
  const std::string content = pattern(3 * 1048576 + 7);
  writeAll(root_ + L"\\whole.bin", content);
  for (const auto& c : cases) {
    TempDir dir;
    const std::wstring out = dir.file(L"whole.bin");
    if (c.firstQuery) {
      Reports first;
      CDownLoadImpl impl(nullptr, &first, loopbackOnly());
      first.impl = &impl;
      first.stopAt = 1048576 + 4321;
      EXPECT_EQ(impl.SuperDownloadFile(fromUtf8(base_ + "/whole.bin" + c.firstQuery), out, L""), -1) << c.name;
      EXPECT_EQ(impl.lastFailure(), DownloadFailure::Stopped) << c.name;
    }
    Reports reports;
    CDownLoadImpl impl(nullptr, &reports, loopbackOnly());
    ASSERT_EQ(impl.SuperDownloadFile(fromUtf8(base_ + "/whole.bin" + c.query), out, L""), 1) << c.name;
    EXPECT_TRUE(readAll(out) == content) << c.name;
    EXPECT_EQ(reports.last, static_cast<int64_t>(content.size())) << c.name;
    EXPECT_FALSE(reports.wentBack) << c.name;
  }
}

// A file the server says is empty is no download.
TEST_F(Downloads, AnEmptyFileIsAFailureOfItsOwn) {
  writeAll(root_ + L"\\empty.bin", "");
  TempDir dir;
  CDownLoadImpl impl(nullptr, nullptr, loopbackOnly());
  EXPECT_EQ(impl.SuperDownloadFile(fromUtf8(base_ + "/empty.bin"), dir.file(L"empty.bin"), L""), -1);
  EXPECT_EQ(impl.lastFailure(), DownloadFailure::EmptyFile);
}

}  // namespace
