// Whole install runs under Wine: a fake main window that records what the worker asks of it,
// the misbehaving file server as download host and product page, and the stand-in product
// installer (signed, unsigned, altered, signed by another) as the product.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include <easylogging++.h>

#include "engine/CLibcurlTool.h"
#include "engine/ChunkedHash.h"
#include "engine/EngineEvents.h"
#include "install/InstallFlowFactory.h"
#include "install/InstallSession.h"
#include "install/InstallWorker.h"
#include "install/PreInstallChecksWin.h"
#include "install/PingUrl.h"
#include "install/ProductRegistry.h"
#include "platform/win/Registry.h"
#include "platform/win/TempFolder.h"
#include "install/SourceSelection.h"
#include "platform/File.h"
#include "platform/Md5.h"
#include "platform/Thread.h"
#include "platform/Utf8.h"
#include "platform/Proxy.h"
#include "platform/win/UniqueHandle.h"
#include "product/CConfigure.h"
#include "product/WorkFiles.h"
#include "tests/support/UserProxySetting.h"
#include "startup/Unattended.h"

INITIALIZE_EASYLOGGINGPP

void PrintTo(RunOutcome outcome, std::ostream* out) { *out << RunOutcomeName(outcome); }

namespace fs = std::filesystem;
using qv::platform::fromUtf8;
using qv::platform::toUtf8;

namespace {

const wchar_t kProduct[] = L"KrovlinTest";

class RecordingEvents final : public IEngineEvents {
 public:
  int send(const std::string& category, const std::string& action, const std::string& label, bool) override {
    std::lock_guard<std::mutex> lock(m_);
    items_.push_back(category + "|" + action + "|" + label);
    return 0;
  }
  std::vector<std::string> items() {
    std::lock_guard<std::mutex> lock(m_);
    return items_;
  }
  bool has(const std::string& item) {
    const auto all = items();
    return std::find(all.begin(), all.end(), item) != all.end();
  }
  // The label of the first event that starts with prefix ("category|action|").
  std::string labelOf(const std::string& prefix) {
    for (const auto& e : items()) {
      if (e.rfind(prefix, 0) == 0) return e.substr(prefix.size());
    }
    return {};
  }
  // The events of `expected` appear in this order (others may come between them).
  ::testing::AssertionResult inOrder(const std::vector<std::string>& expected) {
    const auto all = items();
    size_t at = 0;
    for (const std::string& e : expected) {
      auto it = std::find(all.begin() + static_cast<long>(at), all.end(), e);
      if (it == all.end()) {
        std::string got;
        for (const auto& a : all) got += "\n  " + a;
        return ::testing::AssertionFailure() << "missing or out of order: " << e << "; events:" << got;
      }
      at = static_cast<size_t>(it - all.begin()) + 1;
    }
    return ::testing::AssertionSuccess();
  }

 private:
  std::mutex m_;
  std::vector<std::string> items_;
};

// The main window as the worker sees it.
class FakeView final : public InstallView {
 public:
  std::wstring folder;
  bool folderOk = true;
  // What the user's answer to a box does meanwhile (the worker waits in the box).
  std::function<void(MessageKind)> onBox;
  // The answer to a network failure's box with Retry; unset: no retry offered, as a view
  // that knows none.
  std::function<RetryAnswer(MessageKind)> onRetry;

  void ShowDownloadProgress(int64_t downloaded, int64_t) override {
    std::lock_guard<std::mutex> lock(m_);
    downloaded_ = downloaded;
  }
  void ShowInstallProgress(double percent) override {
    std::lock_guard<std::mutex> lock(m_);
    progress_.push_back(percent);
  }
  void ShowMessageBox(MessageKind kind) override {
    note("box" + std::to_string(static_cast<int>(kind)));
    if (onBox) onBox(kind);
  }
  RetryAnswer OfferRetry(MessageKind kind) override {
    if (!onRetry) return RetryAnswer::NotOffered;
    note("retry" + std::to_string(static_cast<int>(kind)));
    return onRetry(kind);
  }
  void ShowInstallFailed() override { note("failed"); }
  void StopCarousel() override { note("carousel"); }
  void SaveProductLanguage() override { note("language"); }
  bool GetDownloadFolder(std::wstring& out) override {
    if (!folderOk) return false;
    fs::create_directories(folder);
    out = folder;
    return true;
  }
  void EndInstall() override { note("end"); }

  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lock(m_);
    return calls_;
  }
  std::vector<double> progress() {
    std::lock_guard<std::mutex> lock(m_);
    return progress_;
  }
  int64_t downloaded() {
    std::lock_guard<std::mutex> lock(m_);
    return downloaded_;
  }

 private:
  void note(const std::string& call) {
    std::lock_guard<std::mutex> lock(m_);
    calls_.push_back(call);
  }
  std::mutex m_;
  std::vector<std::string> calls_;
  std::vector<double> progress_;
  int64_t downloaded_ = 0;
};

using Calls = std::vector<std::string>;

std::wstring env(const wchar_t* name) {
  wchar_t value[2048] = {};
  const DWORD n = GetEnvironmentVariableW(name, value, 2048);
  return (n > 0 && n < 2048) ? std::wstring(value, n) : std::wstring();
}

std::wstring windowsPath(const std::wstring& unixPath) {
  std::wstring out = L"Z:" + unixPath;
  std::replace(out.begin(), out.end(), L'/', L'\\');
  return out;
}

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string md5Of(const std::wstring& path) {
  qv::platform::InputFile in;
  EXPECT_EQ(in.open(toUtf8(path)), 0u);
  qv::platform::Md5 md;
  md.acquire();
  md.create();
  hashFileChunks(in, md);
  qv::platform::Md5::Digest digest{};
  md.finish(digest);
  char hex[33] = {};
  for (size_t i = 0; i < digest.size(); ++i) std::snprintf(hex + 2 * i, 3, "%02X", digest[i]);
  return hex;
}

std::string sha256Of(const std::wstring& path) {
  qv::platform::InputFile in;
  EXPECT_EQ(in.open(toUtf8(path)), 0u);
  qv::platform::Sha256 sha;
  EXPECT_EQ(sha.acquire(), 0u);
  EXPECT_EQ(sha.create(), 0u);
  EXPECT_EQ(hashFileChunks(in, sha).step, ChunkedHashResult::OK);
  qv::platform::Sha256::Digest digest{};
  EXPECT_EQ(sha.finish(digest), 0u);
  char hex[65] = {};
  for (size_t i = 0; i < digest.size(); ++i) std::snprintf(hex + 2 * i, 3, "%02X", digest[i]);
  return hex;
}

// The stand-in's logs of this product in a folder (the run's work folder, where its /LOG goes).
std::vector<fs::path> standInLogs(const std::wstring& folder) {
  std::vector<fs::path> logs;
  std::error_code missing;
  for (const auto& entry : fs::directory_iterator(folder, missing)) {
    const std::wstring name = entry.path().filename().wstring();
    if (name.rfind(std::wstring(kProduct) + L"_Setup_", 0) == 0) logs.push_back(entry.path());
  }
  return logs;
}

// Waits (bounded) until the stand-in has written its last line, so it has ended.
bool waitForExitLine(const fs::path& log) {
  for (int i = 0; i < 600; ++i) {
    if (readAll(log).find("ExitCode:") != std::string::npos) return true;
    qv::platform::sleepMs(100);
  }
  return false;
}

class InstallRunTest : public ::testing::Test {
 public:  // the table cases arrange the fixture
  void SetUp() override {
    port_ = toUtf8(env(L"QV_TEST_SERVER_PORT"));
    ASSERT_FALSE(port_.empty()) << "run through run-with-test-server.sh";
    root_ = windowsPath(env(L"QV_TEST_SERVER_ROOT"));
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    base_ = qv::platform::win::TemporaryFolder() + L"qv-install-test\\" + fromUtf8(name) + L"\\";
    std::error_code ignored;
    fs::remove_all(base_, ignored);
    fs::create_directories(base_);
    for (const fs::path& log : standInLogs(qv::platform::win::TemporaryFolder())) fs::remove(log, ignored);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE,
                   (std::wstring(L"SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kProduct).c_str());
    for (const wchar_t* v : {L"QV_STANDIN_DELAY_MS", L"QV_STANDIN_EXIT_CODE", L"QV_STANDIN_RELEASE_FILE"})
      SetEnvironmentVariableW(v, nullptr);

    installDir_ = base_ + L"Program Files\\Quorvelant\\Krovlin";
    view_.folder = base_ + L"work\\";
    cfg_.loadState = CConfigure::kLoaded;
    cfg_.loadSource = CConfigure::kSourceService;
    cfg_.Software_name = kProduct;
    cfg_.Software_version = L"1.0.0.0";
    cfg_.Downloader_type = 1;
    settings_.measureSeconds = 1;
    settings_.installPollMs = 200;
    settings_.signerKeyPins = DefaultInstallSettings().signerKeyPins;  // the test key's, from the build
    ASSERT_FALSE(settings_.signerKeyPins.empty());
    settings_.ping = [](const std::string&, void*) { return 7; };
    settings_.events = &events_;
    // The tests' private network has no route out; the loopback server is what counts.
    settings_.isConnected = [] { return true; };
  }

  // Puts a stand-in variant on the server at path; returns its address.
  std::wstring serve(const char* variant, const std::string& path) {
    const std::wstring target = root_ + L"\\" + fromUtf8(path);
    fs::create_directories(fs::path(target).parent_path());
    const std::wstring source = windowsPath(fromUtf8(QV_STANDIN_DIR)) + L"\\" + fromUtf8(variant);
    EXPECT_TRUE(CopyFileW(source.c_str(), target.c_str(), FALSE)) << toUtf8(source);
    return address(path);
  }
  // The stand-in variant padded to size bytes, at path on the server; returns its address.
  // Padding after the signature breaks it: such a file is for measuring, never installed (the
  // standin-signed-<size> variants are padded before signing).
  std::wstring servePadded(const char* variant, const std::string& path, size_t size) {
    std::string bytes = readAll(windowsPath(fromUtf8(QV_STANDIN_DIR)) + L"\\" + fromUtf8(variant));
    EXPECT_LT(bytes.size(), size);
    for (size_t i = bytes.size(); i < size; ++i) bytes.push_back(static_cast<char>((i * 7 + i / 1000) % 251));
    const std::wstring target = root_ + L"\\" + fromUtf8(path);
    fs::create_directories(fs::path(target).parent_path());
    std::ofstream(fs::path(target), std::ios::binary) << bytes;
    return address(path);
  }
  std::wstring address(const std::string& pathAndQuery, const std::string& host = "127.0.0.1") {
    return fromUtf8("http://" + host + ":" + port_ + "/" + pathAndQuery);
  }
  void useAddresses(const std::vector<std::wstring>& list) {
    cfg_.Download_url = list.front();
    cfg_.downloadUrls = list;
  }
  std::wstring installerPath() {
    return view_.folder + workfiles::InstallerFileName(cfg_.Download_url, cfg_.Software_version);
  }
  RunOutcome run(FakeView& view, RecordingEvents& events) {
    InstallSettings s = settings_;
    s.events = &events;
    InstallWorker worker(cfg_, s, events);
    const InstallRunInputs inputs{installDir_, 1, L"%0.f%%", L""};
    return worker.Run(view, inputs);
  }
  RunOutcome run() { return run(view_, events_); }
  // The refused-file box answered as the window does: the installer and its task file are
  // deleted while the worker still waits in the box. Returns where the outcome is noted.
  std::shared_ptr<std::vector<bool>> confirmDeletion(FakeView& view, const std::wstring& installer) {
    auto deleted = std::make_shared<std::vector<bool>>();
    view.onBox = [deleted, installer](MessageKind kind) {
      if (kind != MessageKind::MD5Fail) return;
      deleted->push_back(DeleteFileW(installer.c_str()) != 0);
      DeleteFileW((installer + L".xml").c_str());
    };
    return deleted;
  }
  bool installed() { return fs::exists(installDir_ + L"\\Start.exe"); }
  // The run installed, or its file was refused and never started.
  void expectInstalledOrRefused(bool runs, RunOutcome result, FakeView& view, RecordingEvents& events) {
    if (runs) {
      EXPECT_EQ(result, RunOutcome::Installed);
      EXPECT_EQ(view.calls(), (Calls{"language", "end"}));
      EXPECT_TRUE(installed());
      return;
    }
    EXPECT_EQ(result, RunOutcome::VerificationFailed);
    EXPECT_EQ(view.calls(), (Calls{"box7", "failed", "end"}));
    EXPECT_TRUE(events.has("DownloaderInfo00|DownloaderFailed|-5"));
    EXPECT_FALSE(events.has("Download|5.ProgramInstall|"));
    EXPECT_FALSE(installed());
    EXPECT_TRUE(standInLogs(view.folder).empty());
  }
  long serverCount(const char* key) {
    const std::string text = directGet("http://127.0.0.1:" + port_ + "/stats");
    const size_t at = text.find(std::string("\"") + key + "\": ");
    return at == std::string::npos ? -1 : std::atol(text.c_str() + at + std::strlen(key) + 4);
  }
  void resetServer() { directGet("http://127.0.0.1:" + port_ + "/reset"); }
  // A GET that goes nowhere but to its address (no proxy of the system's or the environment's).
  static std::string directGet(const std::string& url) {
    TransferOptions options;
    options.proxies = std::make_shared<NoProxy>();
    CLibcurlTool tool(options);
    std::vector<char> buffer(4096, '\0');
    tool.requestContent(url, 0, 4096, buffer.data());
    return buffer.data();
  }
  struct NoProxy final : qv::platform::ProxyFinder {
    std::string proxyFor(const std::string&) override { return ""; }
  };

  std::string port_;
  std::string proxyPort_ = toUtf8(env(L"QV_TEST_PROXY_PORT"));
  std::wstring root_, base_, installDir_;
  CConfigure cfg_{121, 1, 1};
  InstallSettings settings_;
  RecordingEvents events_;
  FakeView view_;
};

TEST_F(InstallRunTest, MeasuredDownloadVerifiedAndInstalledSilently) {
  const std::wstring cdn = serve("standin-signed.exe", "dl.krovlin/krovlin_setup.exe");
  const std::wstring server = serve("standin-signed.exe", "files/krovlin_setup.exe");
  {
    std::ofstream page(fs::path(root_ + L"\\page.html"));
    page << "<html><a class='dl' data-dl-url='" << toUtf8(server) << "?page=1'>Download</a></html>";
  }
  useAddresses({cdn, server});
  cfg_.Cnet_download_url = address("page.html");
  cfg_.Downloader_type = 3;
  cfg_.Md5 = fromUtf8(" " + md5Of(root_ + L"\\files\\krovlin_setup.exe") + " ");  // upper case, blanks

  ASSERT_EQ(run(), RunOutcome::Installed);
  EXPECT_EQ(view_.calls(), (Calls{"language", "end"}));
  // The page's address joined the candidates: three measured, each pinged (7 ms).
  const auto all = events_.items();
  const auto pingAndSize = std::find_if(all.begin(), all.end(), [](const std::string& e) {
    return e.rfind("Test|PingAndSize|7, ", 0) == 0;
  });
  ASSERT_NE(pingAndSize, all.end());
  EXPECT_EQ(std::count(pingAndSize->begin(), pingAndSize->end(), ','), 3);
  EXPECT_EQ(pingAndSize->find("-1"), std::string::npos) << *pingAndSize;  // at least two measured
  EXPECT_EQ(cfg_.downloadUrls.size(), 3u);
  EXPECT_TRUE(events_.inOrder({"DownloaderInfo|BeginDownload001|", "Test|PingAndSize|" + pingAndSize->substr(17),
                               "DownloaderInfo00|DownloadSuccess001|", "DownloaderInfo|BeginInstall001|",
                               "Download|5.ProgramInstall|", "DownloaderInfo00|InstallFinish001|",
                               "Download|6.ProgramFinsh|"}));
  // Every measured address delivers the same file; one of them is named.
  EXPECT_TRUE(events_.has("DownloaderInfo|UrlUsed|1") || events_.has("DownloaderInfo|UrlUsed|2") ||
              events_.has("DownloaderInfo|UrlUsed|3"));
  EXPECT_EQ(all.back().rfind("DownloaderInfo00|InstalllProgramTime|", 0), 0u) << all.back();

  // Progress: the measurement ends at 10, the installer's end at 100.
  const auto progress = view_.progress();
  EXPECT_NE(std::find(progress.begin(), progress.end(), 10.0), progress.end());
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100.0);

  // The stand-in understood a silent run into the chosen folder in Japanese.
  const auto logs = standInLogs(view_.folder);
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_TRUE(standInLogs(qv::platform::win::TemporaryFolder()).empty()) << "the product installer's log is in the temporary folder";
  const std::string log = readAll(logs[0]);
  EXPECT_NE(log.find("Silent: 1\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("NoRestart: 1\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Dir: " + toUtf8(installDir_) + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Lang: ja\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Program: " + toUtf8(installerPath()) + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("ExitCode: 0"), std::string::npos) << log;
  // Started in the work folder, never in ours (where a user may have left a DLL).
  std::wstring workFolder = view_.folder;
  while (!workFolder.empty() && workFolder.back() == L'\\') workFolder.pop_back();
  EXPECT_NE(log.find("Cwd: " + toUtf8(workFolder) + "\r\n"), std::string::npos) << log;

  // Start: the installed product runs.
  ASSERT_TRUE(installed());
  std::wstring start = installDir_ + L"\\Start.exe";
  std::wstring line = L"\"" + start + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(start.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  EXPECT_TRUE(fs::exists(installDir_ + L"\\started.txt"));
}

TEST_F(InstallRunTest, DigestMismatchNeverStartsTheInstallerAndADeleteRemovesIt) {
  useAddresses({serve("standin-signed.exe", "files/k.exe")});
  cfg_.Md5 = L"00000000000000000000000000000000";
  cfg_.Md5_extra = L"";
  const auto deleted = confirmDeletion(view_, installerPath());
  EXPECT_EQ(run(), RunOutcome::VerificationFailed);
  EXPECT_EQ(view_.calls(), (Calls{"box7", "failed", "end"}));
  EXPECT_TRUE(events_.inOrder({"DownloaderInfo00|DownloaderFailed|-5"}));
  EXPECT_FALSE(events_.has("Download|5.ProgramInstall|"));
  EXPECT_TRUE(standInLogs(view_.folder).empty());
  EXPECT_FALSE(installed());
  // The worker let go of the refused file before the box: the user's delete removed it.
  EXPECT_EQ(*deleted, std::vector<bool>{true});
  EXPECT_FALSE(fs::exists(installerPath()));
}

// Without a digest only a signature made with the maker's pinned key will do: the maker's
// name on another key's certificate is refused, a renewed certificate of the key is not.
TEST_F(InstallRunTest, EmbeddedRecordRunsOnlyAnInstallerSignedWithThePinnedKey) {
  const struct {
    const char* variant;
    bool runs;
  } cases[] = {
      {"standin-unsigned.exe", false},
      {"standin-altered.exe", false},
      {"standin-wrong-signer.exe", false},
      {"standin-impostor.exe", false},
      {"standin-signed.exe", true},
      {"standin-renewed.exe", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    installDir_ = base_ + fromUtf8(c.variant) + L"\\Krovlin";
    useAddresses({serve(c.variant, std::string("embedded/") + c.variant)});
    cfg_.loadSource = CConfigure::kSourceFile;
    cfg_.Md5.clear();
    cfg_.Md5_extra.clear();
    FakeView view;
    view.folder = base_ + L"work-" + fromUtf8(c.variant) + L"\\";
    const auto deleted = confirmDeletion(view, view.folder + workfiles::InstallerFileName(cfg_.Download_url,
                                                                                          cfg_.Software_version));
    RecordingEvents events;
    const RunOutcome result = run(view, events);
    expectInstalledOrRefused(c.runs, result, view, events);
    if (!c.runs) {
      EXPECT_EQ(*deleted, std::vector<bool>{true});
    }
  }
}

// Whatever digest the record names, the installer must carry the maker's signature as well: the
// digest comes from the same answer as the address and proves nothing about who made the file.
// A record's SHA-256, when it has one, is checked in place of its MD5.
TEST_F(InstallRunTest, EveryInstallerNeedsThePinnedSignatureBesidesTheRecordsDigest) {
  enum Sha { kNoSha, kShaMatches, kShaDiffers };
  const struct {
    const char* name;
    const char* variant;
    bool md5Matches;
    Sha sha;
    bool runs;
  } cases[] = {
      {"unsigned, MD5 matches", "standin-unsigned.exe", true, kNoSha, false},
      {"another key, MD5 matches", "standin-wrong-signer.exe", true, kNoSha, false},
      {"our name on another key, MD5 matches", "standin-impostor.exe", true, kNoSha, false},
      {"altered after signing, MD5 matches", "standin-altered.exe", true, kNoSha, false},
      {"unsigned, SHA-256 matches", "standin-unsigned.exe", false, kShaMatches, false},
      {"signed, MD5 matches", "standin-signed.exe", true, kNoSha, true},
      {"signed, SHA-256 matches, MD5 does not", "standin-signed.exe", false, kShaMatches, true},
      {"signed, MD5 matches, SHA-256 differs", "standin-signed.exe", true, kShaDiffers, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = "every-" + std::to_string(++n);
    installDir_ = base_ + fromUtf8(dir) + L"\\Krovlin";
    useAddresses({serve(c.variant, dir + "/k.exe")});
    const std::wstring served = root_ + L"\\" + fromUtf8(dir) + L"\\k.exe";
    cfg_.Md5 = c.md5Matches ? fromUtf8(md5Of(served)) : L"00000000000000000000000000000000";
    cfg_.Md5_extra.clear();
    cfg_.Sha256 = c.sha == kShaMatches   ? fromUtf8(" " + sha256Of(served) + " ")  // upper case, blanks
                  : c.sha == kShaDiffers ? std::wstring(64, L'0')
                                         : L"";
    FakeView view;
    view.folder = base_ + L"work-" + fromUtf8(dir) + L"\\";
    RecordingEvents events;
    const RunOutcome result = run(view, events);
    expectInstalledOrRefused(c.runs, result, view, events);
  }
}

// A failing product installer is told as a failure, not as the time-out's "takes more time":
// the failure page, no box (none names this cause).
TEST_F(InstallRunTest, InstallerExitCodeOneIsAFailure) {
  useAddresses({serve("standin-signed.exe", "files/k.exe")});
  cfg_.Md5 = fromUtf8(md5Of(root_ + L"\\files\\k.exe"));
  SetEnvironmentVariableW(L"QV_STANDIN_EXIT_CODE", L"1");
  EXPECT_EQ(run(), RunOutcome::InstallerFailed);
  EXPECT_EQ(view_.calls(), (Calls{"failed", "end"}));
  EXPECT_TRUE(events_.inOrder({"Download|5.ProgramInstall|", "DownloaderInfo|InstallFailed|"}));
  EXPECT_FALSE(events_.has("DownloaderInfo00|InstallFinish001|"));
  EXPECT_FALSE(events_.has("Download|6.ProgramFinsh|"));
  const auto logs = standInLogs(view_.folder);
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_NE(readAll(logs[0]).find("ExitCode: 1"), std::string::npos);
}

TEST_F(InstallRunTest, InstallerThatDoesNotEndTimesOut) {
  useAddresses({serve("standin-signed.exe", "files/k.exe")});
  cfg_.Md5 = fromUtf8(md5Of(root_ + L"\\files\\k.exe"));
  settings_.installWaitCycles = 2;
  const std::wstring release = base_ + L"release";
  SetEnvironmentVariableW(L"QV_STANDIN_DELAY_MS", L"600000");
  SetEnvironmentVariableW(L"QV_STANDIN_RELEASE_FILE", release.c_str());
  EXPECT_EQ(run(), RunOutcome::InstallerTimedOut);
  // The failure page first, then the message, as the time-out has always done.
  EXPECT_EQ(view_.calls(), (Calls{"failed", "box6", "end"}));
  EXPECT_TRUE(events_.has("DownloaderInfo|InstallFailed|"));
  EXPECT_FALSE(events_.has("DownloaderInfo00|InstallFinish001|"));
  // Let the stand-in go (it may still be starting), and see it end.
  std::ofstream(fs::path(release)) << "go";
  std::vector<fs::path> logs;
  for (int i = 0; i < 600 && logs.empty(); ++i) {
    logs = standInLogs(view_.folder);
    if (logs.empty()) qv::platform::sleepMs(100);
  }
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_TRUE(waitForExitLine(logs[0]));
}

TEST_F(InstallRunTest, TooManyRequestsMovesOnToTheNextAddressOnce) {
  serve("standin-signed.exe", "dl.krovlin/k.exe");
  const std::wstring busy = address("dl.krovlin/k.exe?busy=1000000&retry_after=0");
  const std::wstring server = serve("standin-signed.exe", "files/k.exe");
  cfg_.Md5 = fromUtf8(md5Of(root_ + L"\\files\\k.exe"));
  cfg_.Downloader_type = 2;  // the first content-delivery address
  useAddresses({busy, server});
  ASSERT_EQ(run(), RunOutcome::Installed);
  EXPECT_TRUE(events_.inOrder({"Download|3.Downloading...|CDN", "Download|3.Downloading...|Server",
                               "Download|4.DownFinsh|Server"}));
  std::wstring counter;
  EXPECT_FALSE(FuntionImpl::ReadProductRegValue(kProduct, L"RequestTooMuchTimes", counter));
  EXPECT_TRUE(installed());

  // With no other address the result stays: message 10, one more failure counted.
  FakeView view;
  view.folder = base_ + L"work-2\\";
  RecordingEvents events;
  useAddresses({busy});
  EXPECT_EQ(run(view, events), RunOutcome::TooManyRequests);
  EXPECT_EQ(view.calls(), (Calls{"box10", "failed", "end"}));
  EXPECT_TRUE(events.inOrder({"Other|DownErrorCode|error-4", "DownloaderInfo00|DownloaderFailed|-4"}));
  ASSERT_TRUE(FuntionImpl::ReadProductRegValue(kProduct, L"RequestTooMuchTimes", counter));
  EXPECT_EQ(counter, L"1");
}

TEST_F(InstallRunTest, AStopDuringTheDownloadEndsTheRunWithoutAMessageAndKeepsTheTaskFile) {
  serve("standin-signed.exe", "files/slow.exe");
  cfg_.Md5 = fromUtf8(md5Of(root_ + L"\\files\\slow.exe"));
  useAddresses({address("files/slow.exe?rate=4000")});
  InstallSettings s = settings_;
  InstallWorker worker(cfg_, s, events_);
  const InstallRunInputs inputs{installDir_, 1, L"%0.f%%", L""};
  std::atomic<RunOutcome> result{RunOutcome::Installed};
  std::thread runner([&] { result = worker.Run(view_, inputs); });
  // Wait until bytes of the download itself have arrived, then stop it from this thread.
  for (int i = 0; i < 1200 && view_.downloaded() <= 0; ++i) Sleep(100);
  const bool started = view_.downloaded() > 0;
  worker.RequestStop();
  runner.join();
  ASSERT_TRUE(started);
  EXPECT_EQ(result.load(), RunOutcome::Stopped);
  const Calls calls = view_.calls();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("box", 0) == 0; }), 0);
  EXPECT_TRUE(fs::exists(installerPath() + L".xml"));
  EXPECT_FALSE(installed());
}

TEST_F(InstallRunTest, FourContentDeliveryFailuresLeaveThoseAddressesOutOfTheMeasurement) {
  const std::wstring cdn = serve("standin-signed.exe", "dl.krovlin/k.exe");
  const std::wstring server = serve("standin-signed.exe", "files/k.exe");
  cfg_.Md5 = fromUtf8(md5Of(root_ + L"\\files\\k.exe"));
  cfg_.Downloader_type = 3;
  ASSERT_TRUE(FuntionImpl::WriteProductRegValue(kProduct, L"RequestTooMuchTimes", L"4"));
  useAddresses({cdn, server});
  ASSERT_EQ(run(), RunOutcome::Installed);
  // Only the server address was measured: its ping and bytes, then -1 twice.
  EXPECT_TRUE(events_.has("DownloaderInfo|UrlUsed|2"));
  const std::string label = events_.labelOf("Test|PingAndSize|");
  EXPECT_EQ(label.rfind("7, ", 0), 0u) << label;
  EXPECT_GT(std::atoll(label.c_str() + 3), 0) << label;
  EXPECT_EQ(label.substr(label.size() - 8), ", -1, -1") << label;
  EXPECT_TRUE(events_.has("Download|3.Downloading...|Server"));

  // With content-delivery addresses only, nothing is left to choose.
  FakeView view;
  view.folder = base_ + L"work-2\\";
  RecordingEvents events;
  useAddresses({cdn});
  EXPECT_EQ(run(view, events), RunOutcome::NoAddress);
  EXPECT_EQ(view.calls(), (Calls{"box8", "failed", "end"}));
}

TEST_F(InstallRunTest, EarlierVerifiedDownloadIsKeptWithoutANewDownload) {
  useAddresses({serve("standin-signed.exe", "files/k.exe")});
  cfg_.Md5 = fromUtf8(md5Of(root_ + L"\\files\\k.exe"));
  ASSERT_EQ(run(), RunOutcome::Installed);
  const long rangedBefore = serverCount("ranged_gets");
  ASSERT_GT(rangedBefore, 0);

  FakeView view;
  view.folder = view_.folder;
  RecordingEvents events;
  EXPECT_EQ(run(view, events), RunOutcome::Installed);
  EXPECT_EQ(serverCount("ranged_gets"), rangedBefore);
  EXPECT_EQ(view.calls(), (Calls{"language", "end"}));
}

// Bytes a task-information file keeps on record: each range's DownloadedPos past its StartPos.
int64_t keptOnRecord(const std::wstring& taskFile) {
  // Bytes the task file says are in the file: each range's own part up to its position (a
  // finished range whole; EndPos is one past the last byte only for the file's last range)
  // and the parts of it other workers fetched (<Piece>, its DownloadedPos one past its bytes).
  const std::string text = readAll(taskFile);
  auto valueAfter = [&text](const std::string& tag, size_t from, size_t to) -> int64_t {
    const size_t at = text.find("<" + tag + ">", from);
    return at == std::string::npos || at > to ? -1 : std::atoll(text.c_str() + at + tag.size() + 2);
  };
  const int64_t length = valueAfter("ContentLength", 0, text.size());
  int64_t kept = 0;
  for (size_t at = text.find("<Task>"); at != std::string::npos;) {
    const size_t end = text.find("</Task>", at);
    if (end == std::string::npos) return -1;
    const size_t pieces = std::min(text.find("<Piece>", at), end);
    const int64_t start = valueAfter("StartPos", at, pieces), last = valueAfter("EndPos", at, pieces),
                  done = valueAfter("DownloadedPos", at, pieces);
    if (start < 0 || done < start) return -1;
    if (done == last) {
      kept += (last == length ? last : last + 1) - start;
    } else {
      kept += done - start;
      for (size_t p = text.find("<Piece>", at); p < end; p = text.find("<Piece>", p + 1)) {
        const size_t pieceEnd = text.find("</Piece>", p);
        const int64_t from = valueAfter("StartPos", p, pieceEnd), to = valueAfter("DownloadedPos", p, pieceEnd);
        if (from < 0 || to < from) return -1;
        kept += to - from;
      }
    }
    at = text.find("<Task>", end);
  }
  return kept;
}

// An interrupted download is not thrown away: the next run hands it to the engine, which
// fetches only what the task file does not hold, and the result installs.
TEST_F(InstallRunTest, AnInterruptedDownloadResumesInTheNextRunAndInstalls) {
  // Padded before signing: padding after it would break the signature.
  serve("standin-signed-12583233.exe", "files/big.exe");
  const size_t size = static_cast<size_t>(fs::file_size(fs::path(root_ + L"\\files\\big.exe")));
  cfg_.Md5 = fromUtf8(md5Of(root_ + L"\\files\\big.exe"));
  // The same installer file for both runs; the first one slow enough to be stopped half-way.
  cfg_.Download_url = address("files/big.exe");
  cfg_.downloadUrls = {address("files/big.exe?rate=120000")};
  {
    InstallWorker worker(cfg_, settings_, events_);
    const InstallRunInputs inputs{installDir_, 1, L"%0.f%%", L""};
    std::atomic<RunOutcome> result{RunOutcome::Installed};
    std::thread runner([&] { result = worker.Run(view_, inputs); });
    // Stop once at least 5 MiB are in the file (the window closed half-way).
    for (int i = 0; i < 1800 && view_.downloaded() < 5 * 1048576; ++i) Sleep(100);
    worker.RequestStop();
    runner.join();
    ASSERT_EQ(result.load(), RunOutcome::Stopped);
  }
  const int64_t kept = keptOnRecord(installerPath() + L".xml");
  ASSERT_GE(kept, 1048576);
  ASSERT_LT(kept, static_cast<int64_t>(size) - 1048576) << "the first run was not stopped half-way";

  resetServer();
  cfg_.downloadUrls = {address("files/big.exe")};
  FakeView view;
  view.folder = view_.folder;
  RecordingEvents events;
  ASSERT_EQ(run(view, events), RunOutcome::Installed);
  EXPECT_TRUE(installed());
  const long served = serverCount("body_bytes");
  const int64_t missing = static_cast<int64_t>(size) - kept;
  std::printf("kept %lld of %zu bytes on record; the second run fetched %ld (missing %lld)\n",
              static_cast<long long>(kept), size, served, static_cast<long long>(missing));
  // What is missing; a little more only from the first run's answers that were still being
  // cut off when the counters were reset.
  EXPECT_GE(served, missing);
  EXPECT_LE(served, missing + 262144);
}

// The measurement's test downloads each get the same window after their own transfer started,
// and count the bytes that arrived: the address that delivered most wins, whatever its set-up
// took and however slowly bytes trickle in.
TEST_F(InstallRunTest, MeasurementPicksTheAddressThatReceivedMost) {
  servePadded("standin-signed.exe", "files/m.exe", 4 * 1048576);
  servePadded("standin-signed.exe", "dl.krovlin/m.exe", 4 * 1048576);
  settings_.measureSeconds = 4;
  const std::wstring fast = address("files/m.exe");
  const std::wstring slow30 = address("files/m.exe?rate=30000");        // per connection
  const std::wstring slow55 = address("dl.krovlin/m.exe?rate=55000");   // below one write batch in 4 s
  const std::wstring refusing = address("files/m.exe?busy=1000000&status=403&retry_after=0");
  const std::wstring lateLength = address("dl.krovlin/m.exe?head_delay=3&rate=100000");
  const std::wstring veryLateLength = address("files/m.exe?head_delay=8&rate=100000");
  const struct {
    const char* what;
    std::vector<std::wstring> addresses;
    int chosen;
  } cases[] = {
      {"fast among slow, refusing and late", {slow30, refusing, lateLength, fast}, 3},
      // The second address keeps running while the first one's length is awaited; it must not
      // win by the extra time.
      {"a late set-up gets its full window", {veryLateLength, slow30}, 0},
      {"bytes that arrived, not bytes written", {slow30, slow55}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingEvents events;
    StopSignal stop;
    SourceSelection selection(cfg_, view_, events, settings_, stop);
    EXPECT_EQ(selection.checkRemotePath(c.addresses, 3), c.addresses[c.chosen]);
    EXPECT_TRUE(events.has("DownloaderInfo|UrlUsed|" + std::to_string(c.chosen + 1)));
    const std::string label = events.labelOf("Test|PingAndSize|");
    long long ping0 = 0, bytes0 = 0, ping1 = 0, bytes1 = 0;
    ASSERT_EQ(std::sscanf(label.c_str(), "%lld, %lld, %lld, %lld", &ping0, &bytes0, &ping1, &bytes1), 4) << label;
    std::printf("%s: %s\n", c.what, label.c_str());
    if (c.addresses[1] == slow30) {
      // Three connections at 30000 bytes per second for about four seconds; far more would
      // mean it was measured for longer than its window.
      EXPECT_GT(bytes1, 0) << label;
      EXPECT_LE(bytes1, 3 * 30000 * 6) << label;
    }
  }
}

// Behind a proxy: the download hosts are known to the tests' proxy alone, and the user's
// Internet settings name it. The product page, the measurement and the download all go
// through it, and the run installs.
TEST_F(InstallRunTest, SelectionAndDownloadGoThroughTheUsersProxy) {
  ASSERT_FALSE(proxyPort_.empty()) << "run through run-with-test-server.sh";
  serve("standin-signed.exe", "files/k.exe");
  serve("standin-signed.exe", "dl.krovlin/k.exe");
  const std::wstring server = address("files/k.exe", "files.krovlin.test");
  const std::wstring cdn = address("dl.krovlin/k.exe", "dl.krovlin.test");
  {
    std::ofstream page(fs::path(root_ + L"\\proxied-page.html"));
    page << "<html><a data-dl-url='" << toUtf8(server) << "?page=1'>Download</a></html>";
  }
  // Without the proxy the hosts cannot be reached at all.
  EXPECT_EQ(directGet(toUtf8(server)), "");
  const std::string proxy = "127.0.0.1:" + proxyPort_;
  qvtest::UserProxySetting setting(proxy, "127.0.0.1");
  ASSERT_TRUE(setting.ok());
  const long long before = std::atoll(directGet("http://" + proxy + "/count").c_str());

  useAddresses({cdn, server});
  cfg_.Cnet_download_url = address("proxied-page.html", "files.krovlin.test");
  cfg_.Downloader_type = 3;
  cfg_.Md5 = fromUtf8(md5Of(root_ + L"\\files\\k.exe"));
  ASSERT_EQ(run(), RunOutcome::Installed);
  EXPECT_TRUE(installed());
  // The page's address joined the list, and the test downloads reached the hosts.
  ASSERT_EQ(cfg_.downloadUrls.size(), 3u);
  const std::string label = events_.labelOf("Test|PingAndSize|");
  long long ping0 = 0, bytes0 = 0, ping1 = 0, bytes1 = 0;
  ASSERT_EQ(std::sscanf(label.c_str(), "%lld, %lld, %lld, %lld", &ping0, &bytes0, &ping1, &bytes1), 4) << label;
  EXPECT_GT(bytes0, 0) << label;
  EXPECT_GT(bytes1, 0) << label;
  // The page, its address's probe, three test downloads and the download went through it.
  EXPECT_GE(std::atoll(directGet("http://" + proxy + "/count").c_str()) - before, 6);
}

// A content-delivery host that refuses every range of a file of several ranges ends with -4,
// and the run moves on to the other address. (The file is moderate, so the refusals add up
// before the stall limit whatever the back-off between them.)
TEST_F(InstallRunTest, AHostRefusingEveryRangeEndsWithTooManyRequestsAndTheOtherIsTried) {
  serve("standin-signed-8388608.exe", "dl.krovlin/r.exe");
  const std::wstring server = serve("standin-signed-8388608.exe", "files/r.exe");
  cfg_.Md5 = fromUtf8(md5Of(root_ + L"\\files\\r.exe"));
  cfg_.Downloader_type = 2;
  useAddresses({address("dl.krovlin/r.exe?busy=1000000&status=403&retry_after=0"), server});
  ASSERT_EQ(run(), RunOutcome::Installed);
  EXPECT_TRUE(events_.inOrder({"Download|3.Downloading...|CDN", "Download|3.Downloading...|Server",
                               "Download|4.DownFinsh|Server"}));
  EXPECT_FALSE(events_.has("DownloaderInfo00|DownloaderFailed|-3"));
  EXPECT_TRUE(installed());
}

// The download host stops answering half-way and comes back. The box offers Retry; the retry
// resumes from the bytes on disk (the host serves only what is missing) and the product
// installs. The outage is the host's switch, turned when the bytes are there, not a time.
class OutageTest : public InstallRunTest {
 protected:
  void SetUp() override {
    InstallRunTest::SetUp();
    if (HasFatalFailure()) return;
    // 8 MiB at 100 kB/s a connection: seconds, long enough to cut half-way.
    serve("standin-signed-8388608.exe", "files/o.exe");
    size_ = static_cast<long>(fs::file_size(fs::path(root_ + L"\\files\\o.exe")));
    cfg_.Md5 = fromUtf8(md5Of(root_ + L"\\files\\o.exe"));
    useAddresses({address("files/o.exe?rate=100000")});
    // The outage shows as a stall; the test need not wait the shipped 30 s for it.
    settings_.stallLimitMs = 3000;
    setOutage(false);
    resetServer();
  }
  void TearDown() override { setOutage(false); }
  void setOutage(bool on) { directGet("http://127.0.0.1:" + port_ + "/outage?on=" + (on ? "1" : "0")); }
  // Turns the outage on once the view has seen 2 MiB arrive; bounded.
  std::thread outageOnceHalfway(FakeView& view) {
    return std::thread([this, &view] {
      for (int i = 0; i < 1200 && view.downloaded() < 2 * 1048576; ++i) qv::platform::sleepMs(50);
      setOutage(true);
    });
  }
  long size_ = 0;
};

TEST_F(OutageTest, RetryAfterTheHostComesBackResumesAndInstalls) {
  long fetchedBefore = -1;
  std::vector<MessageKind> offered;
  view_.onRetry = [&](MessageKind kind) {
    offered.push_back(kind);
    // The user presses Retry once the network is back.
    fetchedBefore = serverCount("body_bytes");
    setOutage(false);
    resetServer();
    return RetryAnswer::Now;
  };
  std::thread cut = outageOnceHalfway(view_);
  const RunOutcome outcome = run();
  cut.join();
  ASSERT_EQ(outcome, RunOutcome::Installed);
  ASSERT_EQ(offered.size(), 1u);
  // The interrupted download's box (no byte came), or the server's, if its transfers ended first.
  EXPECT_TRUE(offered[0] == MessageKind::InternetTimeout || offered[0] == MessageKind::UrlFail)
      << static_cast<int>(offered[0]);
  EXPECT_EQ(view_.calls(), (Calls{"retry" + std::to_string(static_cast<int>(offered[0])), "language", "end"}));
  EXPECT_TRUE(installed());
  // Only what was missing came after the retry: not the whole file again.
  const long fetchedAfter = serverCount("body_bytes");
  EXPECT_GE(fetchedBefore, 2 * 1048576);
  EXPECT_GT(fetchedAfter, 0);
  EXPECT_LE(fetchedAfter, size_ - 1048576) << "fetched " << fetchedBefore << " before the outage, " << fetchedAfter
                                           << " after, of " << size_;
  // One retry event, no failure event, the download's end once.
  const auto all = events_.items();
  EXPECT_EQ(std::count_if(all.begin(), all.end(),
                          [](const std::string& e) { return e.rfind("DownloaderInfo|DownloadRetry|", 0) == 0; }),
            1);
  EXPECT_FALSE(events_.has("Other|DownErrorCode|error-3"));
  EXPECT_TRUE(events_.inOrder({"Download|3.Downloading...|Server", "DownloaderInfo|DownloadRetry|" +
                               std::string(offered[0] == MessageKind::UrlFail ? "-1" : "-3"),
                               "Download|4.DownFinsh|Server", "Download|6.ProgramFinsh|"}));
}

TEST_F(OutageTest, DecliningTheRetryEndsTheRunWithoutASecondBox) {
  view_.onRetry = [](MessageKind) { return RetryAnswer::Declined; };
  std::thread cut = outageOnceHalfway(view_);
  const RunOutcome outcome = run();
  cut.join();
  EXPECT_TRUE(outcome == RunOutcome::Stalled || outcome == RunOutcome::DownloadFailed) << RunOutcomeName(outcome);
  const Calls calls = view_.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].rfind("retry", 0), 0u);
  EXPECT_EQ(calls[1], "failed");  // the box was the retry's: none after it
  EXPECT_FALSE(events_.has("DownloaderInfo|DownloadRetry|-3"));
  EXPECT_FALSE(installed());
  // The bytes stay for the next run.
  EXPECT_TRUE(fs::exists(installerPath() + L".xml"));
}

// An address that answers with an error status is itself at fault: Retry goes on with the
// next candidate address.
TEST_F(InstallRunTest, ARetryAfterAnErrorStatusTakesTheNextAddress) {
  const std::wstring good = serve("standin-signed.exe", "files/n.exe");
  cfg_.Md5 = fromUtf8(md5Of(root_ + L"\\files\\n.exe"));
  useAddresses({address("files/n.exe?error_page=404"), good});
  std::vector<MessageKind> offered;
  view_.onRetry = [&offered](MessageKind kind) {
    offered.push_back(kind);
    // Bounded: the same address again would fail again.
    return offered.size() < 3 ? RetryAnswer::Now : RetryAnswer::Declined;
  };
  ASSERT_EQ(run(), RunOutcome::Installed);
  EXPECT_EQ(offered, std::vector<MessageKind>{MessageKind::UrlFail});
  EXPECT_TRUE(events_.inOrder({"DownloaderInfo|DownloadRetry|-1", "Download|4.DownFinsh|Server"}));
  EXPECT_TRUE(installed());
}

// The unattended run retries on its own schedule: through a short outage it installs; through
// a long one it gives up after its retries with the exit code of the last failure.
class UnattendedOutage : public OutageTest {
 protected:
  // The unattended run's view; the outage ends when the first retry is scheduled (short), or
  // never (long).
  class View final : public startup::HeadlessInstallView {
   public:
    View(UnattendedOutage& t, const InstallSession& session, bool shortOutage)
        : HeadlessInstallView([this](const std::string& line) { note(line); }, session, 0), t_(t),
          short_(shortOutage) {}
    void RetryScheduled(MessageKind kind, int retry, int retries, uint32_t waitMs) override {
      HeadlessInstallView::RetryScheduled(kind, retry, retries, waitMs);
      if (short_) t_.setOutage(false);
    }
    void ShowDownloadProgress(int64_t done, int64_t total) override {
      downloaded = done;
      HeadlessInstallView::ShowDownloadProgress(done, total);
    }
    // The test's work folder and no product record: the session's are not loaded here.
    bool GetDownloadFolder(std::wstring& folder) override {
      fs::create_directories(t_.view_.folder);
      folder = t_.view_.folder;
      return true;
    }
    void SaveProductLanguage() override {}
    std::vector<std::string> lines() {
      std::lock_guard<std::mutex> lock(m_);
      return lines_;
    }
    std::atomic<int64_t> downloaded{0};

   private:
    void note(const std::string& line) {
      std::lock_guard<std::mutex> lock(m_);
      lines_.push_back(line);
    }
    UnattendedOutage& t_;
    bool short_;
    std::mutex m_;
    std::vector<std::string> lines_;
  };

  RunOutcome runWith(View& view) {
    InstallSettings s = settings_;
    InstallWorker worker(cfg_, s, events_);
    const InstallRunInputs inputs{installDir_, 0, L"%0.f%%", L""};
    std::thread cut([this, &view] {
      for (int i = 0; i < 1200 && view.downloaded.load() < 2 * 1048576; ++i) qv::platform::sleepMs(50);
      setOutage(true);
    });
    const RunOutcome outcome = worker.Run(view, inputs);
    cut.join();
    return outcome;
  }
  int retryEvents() {
    const auto all = events_.items();
    return static_cast<int>(std::count_if(all.begin(), all.end(), [](const std::string& e) {
      return e.rfind("DownloaderInfo|DownloadRetry|", 0) == 0;
    }));
  }
  InstallSession session_{MakeInstallFlow(settings_)};
};

TEST_F(UnattendedOutage, AShortOutageIsRiddenOut) {
  settings_.retryWaitsMs = {500, 1000, 2000};
  View view(*this, session_, true);
  ASSERT_EQ(runWith(view), RunOutcome::Installed);
  EXPECT_TRUE(installed());
  EXPECT_EQ(retryEvents(), 1);
  const auto lines = view.lines();
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.find("retry 1 of 3 in 1 s") != std::string::npos; }),
            lines.end());
}

TEST_F(UnattendedOutage, ALongOutageEndsAfterTheRetriesWithTheLastFailuresCode) {
  settings_.retryWaitsMs = {200, 400, 800};
  View view(*this, session_, false);
  const RunOutcome outcome = runWith(view);
  // The host refuses every connection by the last try: nothing answers at the address.
  EXPECT_EQ(outcome, RunOutcome::DownloadFailed) << RunOutcomeName(outcome);
  EXPECT_EQ(startup::QuietExitFor(outcome), startup::kQuietDownloadFailed);
  EXPECT_EQ(retryEvents(), 3);
  EXPECT_FALSE(installed());
  // Failed tries while nothing answers leave the bytes on record for the next run.
  EXPECT_TRUE(fs::exists(installerPath() + L".xml"));
  const auto lines = view.lines();
  int retries = 0;
  for (const std::string& l : lines) retries += l.rfind("Download interrupted (", 0) == 0;
  EXPECT_EQ(retries, 3);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 3], "Message UrlFail (8)");
}

// The product record's size bounds the length the download accepts: twice Filesize.
TEST_F(InstallRunTest, ALengthBeyondTwiceTheRecordsFilesizeIsRefused) {
  useAddresses({serve("standin-signed.exe", "files/k.exe")});
  cfg_.Md5 = fromUtf8(md5Of(root_ + L"\\files\\k.exe"));
  const auto size = static_cast<int64_t>(fs::file_size(fs::path(root_ + L"\\files\\k.exe")));
  cfg_.Filesize = size / 2 - 1;
  EXPECT_EQ(run(), RunOutcome::DownloadFailed);
  EXPECT_EQ(view_.calls(), (Calls{"box8", "failed", "end"}));
  EXPECT_TRUE(events_.has("DownloaderInfo00|DownloaderFailed|-1"));
  EXPECT_FALSE(installed());

  cfg_.Filesize = size / 2 + 1;
  FakeView view;
  view.folder = base_ + L"work-2\\";
  RecordingEvents events;
  EXPECT_EQ(run(view, events), RunOutcome::Installed);
  EXPECT_TRUE(installed());
}

TEST_F(InstallRunTest, WorkFolderMissingEndsAtOnce) {
  useAddresses({serve("standin-signed.exe", "files/k.exe")});
  view_.folderOk = false;
  EXPECT_EQ(run(), RunOutcome::NoWorkFolder);
  EXPECT_EQ(view_.calls(), (Calls{"box4", "failed", "end"}));
  EXPECT_TRUE(events_.inOrder({"DownloaderInfo|BeginDownload001|", "DownloaderInfo00|DownloaderFailed|Unknown"}));
  EXPECT_FALSE(events_.has("Download|3.Downloading...|Server"));
}

TEST_F(InstallRunTest, NoUsableAddressEndsAfterOneMessage) {
  useAddresses({serve("standin-signed.exe", "files/k.exe")});
  cfg_.Downloader_type = 2;  // no content-delivery address in the list
  EXPECT_EQ(run(), RunOutcome::NoAddress);
  EXPECT_EQ(view_.calls(), (Calls{"box8", "failed", "end"}));
  EXPECT_TRUE(events_.has("DownloaderInfo00|DownloaderFailed|-1"));
}

TEST_F(InstallRunTest, ChecksRefuseARunningProductASmallDriveAndOneThatCannotBeRead) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  cfg_.Process_name = fs::path(self).filename().wstring();
  uint64_t freeBytes = 0;
  bool driveAnswers = true;
  settings_.freeSpace = [&freeBytes, &driveAnswers](const std::wstring&, uint64_t& available) {
    available = freeBytes;
    return driveAnswers;
  };
  PreInstallChecksWin checks(cfg_, settings_, events_);
  EXPECT_FALSE(checks.AppIsRunning(view_));
  cfg_.Process_name = L"not-running-here.exe";
  EXPECT_TRUE(checks.AppIsRunning(view_));

  const std::wstring typed = base_ + L"Apps";
  std::wstring finalFolder;
  freeBytes = PreInstallChecksWin::kMinimumFreeBytes;
  EXPECT_FALSE(checks.CheckInstallDir(view_, typed, finalFolder));
  freeBytes = PreInstallChecksWin::kMinimumFreeBytes + 1;
  EXPECT_TRUE(checks.CheckInstallDir(view_, typed, finalFolder));
  EXPECT_EQ(finalFolder, typed + L"\\" + kProduct);
  EXPECT_TRUE(fs::is_directory(typed));
  // A drive that cannot be asked at all (a mistyped "c;\\") is a bad path, not a full disk.
  driveAnswers = false;
  EXPECT_FALSE(checks.CheckInstallDir(view_, L"c;\\Apps", finalFolder));
  EXPECT_EQ(view_.calls(), (Calls{"box3", "box11", "box4"}));
  cfg_.Software_id = 7;  // no service of its own
  StopSignal stop;
  EXPECT_EQ(checks.StopProductServiceResult(stop), 0);
}

// Renames and deletes Windows has scheduled for the next start inside the folder move the
// install to the first free numbered folder; letter case, the "\??\" prefix and a pending
// delete before them do not hide them.
TEST_F(InstallRunTest, RestartPendingRenamesMoveTheFolder) {
  const std::wstring typed = base_ + L"Tools\\Krovlin";
  std::wstring pending = L"\\??\\" + typed + L"\\old.dll";
  std::transform(pending.begin(), pending.end(), pending.begin(), ::towupper);
  // A pending delete (empty target) first, then a replacing rename inside "Krovlin 1".
  const std::wstring value = pending + L'\0' + L'\0' + L"\\??\\" + typed + L" 1\\a.dll.new" + L'\0' + L"!\\??\\" +
                             typed + L" 1\\a.dll" + L'\0' + L'\0';
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                          KEY_SET_VALUE, &key),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, L"PendingFileRenameOperations", 0, REG_MULTI_SZ,
                           reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() * sizeof(wchar_t))),
            ERROR_SUCCESS);
  settings_.freeSpace = [](const std::wstring&, uint64_t& available) {
    available = uint64_t{1} << 40;
    return true;
  };
  cfg_.Software_name = L"Krovlin";
  PreInstallChecksWin checks(cfg_, settings_, events_);
  std::wstring finalFolder;
  const bool ok = checks.CheckInstallDir(view_, typed, finalFolder);
  RegDeleteValueW(key, L"PendingFileRenameOperations");
  RegCloseKey(key);
  ASSERT_TRUE(ok);
  EXPECT_EQ(finalFolder, typed + L" 2");
  EXPECT_TRUE(events_.has("Other|ProcessNeedRestartSign|"));
  EXPECT_TRUE(view_.calls().empty());
}


// Each outcome of the real worker, and the unattended exit code the README gives for it.
TEST_F(InstallRunTest, EachOutcomeGivesTheReadmesExitCode) {
  const std::wstring file = serve("standin-signed.exe", "files/k.exe");
  const std::wstring md5 = fromUtf8(md5Of(root_ + L"\\files\\k.exe"));
  const std::wstring release = base_ + L"release";
  std::ofstream(fs::path(release)) << "go";  // a delayed stand-in ends as soon as it looks
  struct Case {
    const char* what;
    std::function<void(InstallRunTest&, FakeView&)> arrange;
    RunOutcome outcome;
    int exitCode;
  };
  const Case cases[] = {
      {"installed", [](InstallRunTest&, FakeView&) {}, RunOutcome::Installed, 0},
      {"no work folder", [](InstallRunTest&, FakeView& v) { v.folderOk = false; }, RunOutcome::NoWorkFolder, 1},
      {"offline", [](InstallRunTest& t, FakeView&) { t.settings_.isConnected = [] { return false; }; },
       RunOutcome::NoConnection, 2},
      // Headers, then nothing: no new byte for the engine's 30 s.
      {"stalled", [](InstallRunTest& t, FakeView&) { t.useAddresses({t.address("files/k.exe?stall=300")}); },
       RunOutcome::Stalled, 3},
      {"digest", [](InstallRunTest& t, FakeView&) { t.cfg_.Md5 = L"00000000000000000000000000000000"; },
       RunOutcome::VerificationFailed, 4},
      {"folder too long for the command line",
       [](InstallRunTest& t, FakeView&) { t.installDir_ = t.base_ + std::wstring(33000, L'k'); }, RunOutcome::FolderRefused,
       5},
      {"installer exits 1", [](InstallRunTest&, FakeView&) { SetEnvironmentVariableW(L"QV_STANDIN_EXIT_CODE", L"1"); },
       RunOutcome::InstallerFailed, 6},
      {"installer does not end in time",
       [&release](InstallRunTest& t, FakeView&) {
         t.settings_.installWaitCycles = 1;
         SetEnvironmentVariableW(L"QV_STANDIN_DELAY_MS", L"600000");
         SetEnvironmentVariableW(L"QV_STANDIN_RELEASE_FILE", (release + L".later").c_str());
       },
       RunOutcome::InstallerTimedOut, 7},
      {"connection refused", [](InstallRunTest& t, FakeView&) { t.useAddresses({L"http://127.0.0.1:1/k.exe"}); },
       RunOutcome::DownloadFailed, 8},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++n;
    installDir_ = base_ + L"Apps" + std::to_wstring(n) + L"\\Krovlin";
    useAddresses({file});
    cfg_.Md5 = md5;
    settings_.installWaitCycles = 240;
    settings_.isConnected = [] { return true; };
    for (const wchar_t* v : {L"QV_STANDIN_DELAY_MS", L"QV_STANDIN_EXIT_CODE", L"QV_STANDIN_RELEASE_FILE"})
      SetEnvironmentVariableW(v, nullptr);
    FakeView view;
    view.folder = base_ + L"work" + std::to_wstring(n) + L"\\";
    RecordingEvents events;
    c.arrange(*this, view);
    const RunOutcome outcome = run(view, events);
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(startup::QuietExitFor(outcome), c.exitCode);
    const Calls calls = view.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "end");
  }
  // The stand-in left waiting by the time-out may go now.
  std::ofstream(fs::path(release + L".later")) << "go";
  EXPECT_EQ(startup::QuietExitFor(RunOutcome::Stopped), startup::kQuietStopped);
  EXPECT_EQ(startup::QuietExitFor(RunOutcome::NoAddress), 8);
  EXPECT_EQ(startup::QuietExitFor(RunOutcome::TooManyRequests), 8);
  EXPECT_EQ(startup::QuietExitFor(RunOutcome::NoSpace), startup::kQuietChecksRefused);
  EXPECT_EQ(startup::QuietExitFor(RunOutcome::WriteFailed), startup::kQuietFailed);
}

// A stop reaches every step that waits: the product page, the pings, the measurement, the
// test downloads' set-up, the download and the wait for the installer. Without the stop each
// of them would hold the run far longer than the bound (25 s to minutes).
TEST_F(InstallRunTest, AStopDuringEachStepEndsTheRunPromptly) {
  const std::wstring file = serve("standin-signed.exe", "files/k.exe");
  const std::wstring md5 = fromUtf8(md5Of(root_ + L"\\files\\k.exe"));
  constexpr DWORD kBound = 20000;
  struct Case {
    const char* what;
    std::function<void(InstallRunTest&)> arrange;
    std::function<bool(InstallRunTest&, FakeView&)> reached;  // the step is under way
  };
  HANDLE pinging = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  auto serverAsked = [](InstallRunTest& t, FakeView&) { return t.serverCount("requests") > 0; };
  const Case cases[] = {
      {"product page that answers nothing",
       [](InstallRunTest& t) { t.cfg_.Cnet_download_url = t.address("page.html?silent=600"); }, serverAsked},
      {"ping",
       [pinging](InstallRunTest& t) {
         t.cfg_.Downloader_type = 3;
         t.settings_.ping = [pinging](const std::string&, void* stop) {
           SetEvent(pinging);
           WaitForSingleObject(static_cast<HANDLE>(stop), 300000);
           return 7;
         };
       },
       [pinging](InstallRunTest&, FakeView&) { return WaitForSingleObject(pinging, 0) == WAIT_OBJECT_0; }},
      {"measurement",
       [](InstallRunTest& t) {
         t.cfg_.Downloader_type = 3;
         t.settings_.measureSeconds = 600;
       },
       [](InstallRunTest&, FakeView& v) { return !v.progress().empty(); }},
      {"test download set-up",
       [](InstallRunTest& t) {
         t.cfg_.Downloader_type = 3;
         t.useAddresses({t.address("files/k.exe?silent=600")});
       },
       serverAsked},
      {"download", [](InstallRunTest& t) { t.useAddresses({t.address("files/k.exe?rate=2000")}); },
       [](InstallRunTest&, FakeView& v) { return v.downloaded() > 0; }},
      {"installer",
       [](InstallRunTest& t) {
         t.settings_.installPollMs = 1000;
         SetEnvironmentVariableW(L"QV_STANDIN_DELAY_MS", L"600000");
         SetEnvironmentVariableW(L"QV_STANDIN_RELEASE_FILE", (t.base_ + L"release").c_str());
       },
       [](InstallRunTest&, FakeView& v) {
         const auto logs = standInLogs(v.folder);
         return !logs.empty() && readAll(logs[0]).find("Result:") != std::string::npos;
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++n;
    CLibcurlTool tool;
    std::vector<char> ignored(4096, '\0');
    tool.requestContent("http://127.0.0.1:" + port_ + "/reset", 0, 4096, ignored.data());
    installDir_ = base_ + L"Stop" + std::to_wstring(n) + L"\\Krovlin";
    useAddresses({file});
    cfg_.Md5 = md5;
    cfg_.Downloader_type = 1;
    cfg_.Cnet_download_url.clear();
    settings_.measureSeconds = 1;
    settings_.installPollMs = 200;
    settings_.ping = [](const std::string&, void*) { return 7; };
    c.arrange(*this);
    FakeView view;
    view.folder = base_ + L"stop-work" + std::to_wstring(n) + L"\\";
    InstallSettings s = settings_;
    InstallWorker worker(cfg_, s, events_);
    const InstallRunInputs inputs{installDir_, 1, L"%0.f%%", L""};
    std::promise<RunOutcome> result;
    std::future<RunOutcome> done = result.get_future();
    std::thread runner([&] { result.set_value(worker.Run(view, inputs)); });
    bool reached = false;
    for (int i = 0; i < 1200 && !(reached = c.reached(*this, view)); ++i) qv::platform::sleepMs(100);
    const DWORD stopAt = GetTickCount();
    worker.RequestStop();
    const bool ended = done.wait_for(std::chrono::milliseconds(kBound)) == std::future_status::ready;
    const DWORD took = GetTickCount() - stopAt;
    runner.join();
    EXPECT_TRUE(reached);
    EXPECT_TRUE(ended) << "still running " << took << " ms after the stop";
    EXPECT_EQ(done.get(), RunOutcome::Stopped);
    const Calls calls = view.calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& x) { return x.rfind("box", 0) == 0; }), 0);
    // Only a stop before the installer keeps the product off the machine; a running
    // installer is left to finish by itself.
    if (std::string(c.what) != "installer") {
      EXPECT_FALSE(installed());
    }
    for (const wchar_t* v : {L"QV_STANDIN_DELAY_MS", L"QV_STANDIN_RELEASE_FILE"}) SetEnvironmentVariableW(v, nullptr);
  }
  // The stand-in left running by the stop may go now.
  std::ofstream(fs::path(base_ + L"release")) << "go";
  CloseHandle(pinging);
}

// The session: the checks run on the product folder inside the folder given (made, with
// "/" read as "\"), so a pending rename inside the product folder moves that folder, as the
// window always did; the product's language is recorded where the window records it. (The
// value is handed over without its terminating zero; the registry stores a REG_SZ whose
// next character in memory is a zero with it either way, so the stored bytes cannot tell.)
TEST_F(InstallRunTest, SessionChecksTheProductFolderAndRecordsTheLanguage) {
  auto record = std::make_shared<CConfigure>(121, 1, 1);
  record->loadState = CConfigure::kLoaded;
  record->loadSource = CConfigure::kSourceService;
  record->Software_name = L"KrovlinSession";
  settings_.freeSpace = [](const std::wstring&, uint64_t& available) {
    available = uint64_t{1} << 40;
    return true;
  };
  InstallSession session(MakeInstallFlow(settings_));
  session.Adopt(LoadedRecord{record, {}});

  const std::wstring given = base_ + L"Tools\\Quorvelant";
  std::wstring typed = given;
  std::replace(typed.begin(), typed.end(), L'\\', L'/');
  const std::wstring value = L"\\??\\" + given + L"\\KrovlinSession\\old.dll" + L'\0' + L"" + L'\0' + L'\0';
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                          KEY_SET_VALUE, &key),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, L"PendingFileRenameOperations", 0, REG_MULTI_SZ,
                           reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() * sizeof(wchar_t))),
            ERROR_SUCCESS);
  std::wstring finalFolder;
  const bool ok = session.PrepareInstall(view_, typed, finalFolder);
  RegDeleteValueW(key, L"PendingFileRenameOperations");
  RegCloseKey(key);
  ASSERT_TRUE(ok);
  EXPECT_EQ(finalFolder, given + L"\\KrovlinSession 1");
  EXPECT_TRUE(fs::is_directory(given + L"\\KrovlinSession"));  // the product folder itself is made
  EXPECT_TRUE(events_.has("Other|ProcessNeedRestartSign|"));
  EXPECT_EQ(session.ProductFolderFor(L"C:/Apps/KrovlinSession"), L"C:\\Apps\\KrovlinSession");

  // The language: German, in the product's uninstall entry, as "de" without a zero.
  const std::wstring id = L"\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{KrovlinSession}_is1";
  const std::wstring keys[] = {L"SOFTWARE\\Wow6432Node" + id, L"SOFTWARE" + id};
  for (const auto& k : keys) RegDeleteTreeW(HKEY_LOCAL_MACHINE, k.c_str());
  session.SaveProductLanguage(4);
  bool found = false;
  for (const auto& k : keys) {
    HKEY entry = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, k.c_str(), 0, KEY_QUERY_VALUE, &entry) != ERROR_SUCCESS) continue;
    wchar_t data[16] = {};
    DWORD bytes = sizeof data;
    DWORD type = 0;
    ASSERT_EQ(RegQueryValueExW(entry, L"Inno Setup: Language", nullptr, &type, reinterpret_cast<BYTE*>(data), &bytes),
              ERROR_SUCCESS);
    RegCloseKey(entry);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, k.c_str());
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(std::wstring(data), L"de");
    found = true;
    break;
  }
  EXPECT_TRUE(found);

  std::wstring work;
  ASSERT_TRUE(session.WorkFolder(work));
  EXPECT_EQ(work.back(), L'\\');
  EXPECT_TRUE(fs::is_directory(work));
}

}  // namespace

namespace {

// The installer stays locked from its check until it has started: nobody may write, delete
// or rename it meanwhile, while readers (the loader among them) still may.
TEST(LockedInstaller, RefusesWritersDeletersAndRenames) {
  const std::wstring path = qv::platform::win::TemporaryFolder() + L"qv-install-locked.exe";
  const std::wstring moved = path + L".moved";
  DeleteFileW(moved.c_str());
  std::ofstream(fs::path(path), std::ios::binary) << "MZ stand-in bytes";
  {
    qv::platform::InputFile locked;
    ASSERT_EQ(locked.openLocked(toUtf8(path)), 0u);
    HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    EXPECT_FALSE(DeleteFileW(path.c_str()));
    EXPECT_FALSE(MoveFileW(path.c_str(), moved.c_str()));
    HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  }
  EXPECT_TRUE(DeleteFileW(path.c_str()));
}

// Benchmark, not run by default (--gtest_also_run_disabled_tests): how long the source
// measurement takes with the shipped four seconds, for one and for three addresses, with a
// ping that takes as long as the system's four requests to an answering host.
TEST_F(InstallRunTest, DISABLED_SelectionDurationForOneAndThreeAddresses) {
  settings_.measureSeconds = 4;
  settings_.ping = [](const std::string&, void*) {
    qv::platform::sleepMs(3000);
    return 7;
  };
  const std::wstring a = serve("standin-signed.exe", "files/a.exe");
  const std::wstring b = serve("standin-signed.exe", "dl.krovlin/b.exe");
  const std::wstring c = serve("standin-signed.exe", "files/c.exe");
  StopSignal stop;
  for (const auto& list : {std::vector<std::wstring>{a}, std::vector<std::wstring>{a, b, c}}) {
    SourceSelection selection(cfg_, view_, events_, settings_, stop);
    const DWORD start = GetTickCount();
    const std::wstring chosen = selection.checkRemotePath(list, 3);
    const DWORD took = GetTickCount() - start;
    EXPECT_FALSE(chosen.empty());
    std::printf("selection of %zu address(es): %lu ms\n", list.size(), static_cast<unsigned long>(took));
  }
}

// The product's name comes from the configuration service: a name that is not one plain key
// reads nothing and writes nothing, not even in the uninstall key itself or a key below it.
TEST(ProductRegistry, NamesThatAreNotOneKeyNeverReachTheRegistry) {
  const std::wstring uninstall = L"SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  qv::platform::RegKey parent;
  ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, uninstall.c_str(), parent.receive()), ERROR_SUCCESS);
  const std::wstring planted = L"9";
  ASSERT_EQ(RegSetValueExW(parent.get(), L"RequestTooMuchTimes", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(planted.c_str()),
                           static_cast<DWORD>((planted.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  ASSERT_TRUE(FuntionImpl::WriteProductRegValue(L"KrovlinTest", L"RequestTooMuchTimes", L"9"));
  const std::wstring names[] = {L"", L".", L"..", L"KrovlinTest\\sub", L"..\\KrovlinTest", L"KrovlinTest ",
                                L"Krovlin\x01Test", std::wstring(L"KrovlinTest\0x", 13)};
  for (const std::wstring& name : names) {
    SCOPED_TRACE(testing::PrintToString(toUtf8(name)));
    std::wstring text;
    EXPECT_FALSE(FuntionImpl::ReadProductRegValue(name, L"RequestTooMuchTimes", text));
    EXPECT_FALSE(FuntionImpl::isForbidCDN(name));
    EXPECT_FALSE(FuntionImpl::IncreaseRequestTooMuchTimes(name));
    EXPECT_FALSE(FuntionImpl::WriteProductRegValue(name, L"Other", L"1"));
  }
  qv::platform::RegKey sub;
  EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (uninstall + L"\\KrovlinTest\\sub").c_str(), 0, KEY_READ, sub.receive()),
            ERROR_SUCCESS);
  std::wstring kept;
  ASSERT_TRUE(FuntionImpl::ReadProductRegValue(L"KrovlinTest", L"RequestTooMuchTimes", kept));
  EXPECT_EQ(kept, L"9");
  EXPECT_TRUE(FuntionImpl::isForbidCDN(L"KrovlinTest"));  // the plain name still works
  RegDeleteValueW(parent.get(), L"RequestTooMuchTimes");
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, (uninstall + L"\\KrovlinTest").c_str());
}

// Ping programs started by this process that are still running.
int ownPingsRunning() {
  qv::platform::win::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return -1;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ParentProcessID == GetCurrentProcessId() && _wcsicmp(entry.szExeFile, L"ping.exe") == 0) ++count;
  }
  return count;
}

// The system ping, its output read through a pipe: a reply time from the loopback address,
// nothing in the temporary folder (shared with other users), no child left after a stop, and
// hosts that are not plain names never reach the program.
TEST(SystemPing, ReadsTheReplyThroughAPipeAndEndsAtAStop) {
  const std::wstring temp = qv::platform::win::TemporaryFolder() + L"qv-ping-test";
  fs::remove_all(fs::path(temp));
  ASSERT_TRUE(fs::create_directory(fs::path(temp)));
  const std::wstring savedTmp = env(L"TMP"), savedTemp = env(L"TEMP");
  SetEnvironmentVariableW(L"TMP", temp.c_str());
  SetEnvironmentVariableW(L"TEMP", temp.c_str());

  EXPECT_EQ(FuntionImpl::PingUrl("127.0.0.1:18701", 20000), -2);
  EXPECT_EQ(FuntionImpl::PingUrl("a&calc", 20000), -2);
  EXPECT_GE(FuntionImpl::PingUrl("127.0.0.1", 60000), 0);
  // Not even a temporary folder is needed.
  const std::wstring missing = temp + L"\\missing";
  SetEnvironmentVariableW(L"TMP", missing.c_str());
  SetEnvironmentVariableW(L"TEMP", missing.c_str());
  EXPECT_GE(FuntionImpl::PingUrl("127.0.0.1", 60000), 0);
  EXPECT_FALSE(fs::exists(fs::path(missing)));

  // A stop that is already set ends the ping at once, and the ping with it.
  qv::platform::win::UniqueHandle stop(CreateEventW(nullptr, TRUE, TRUE, nullptr));
  ASSERT_TRUE(stop);
  EXPECT_EQ(FuntionImpl::PingUrl("127.0.0.1", 600000, stop.get()), -2);
  EXPECT_EQ(ownPingsRunning(), 0);

  SetEnvironmentVariableW(L"TMP", savedTmp.c_str());
  SetEnvironmentVariableW(L"TEMP", savedTemp.c_str());
  EXPECT_TRUE(fs::is_empty(fs::path(temp))) << "a file in the temporary folder";
  fs::remove_all(fs::path(temp));
}

}  // namespace
