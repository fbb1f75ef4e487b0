// The reporting object against the stand-in services: GET requests, identity, geolocation,
// usage reports, the analytics event and its answer, the log file and the exports.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "EventRequest.h"
#include "platform/win/HardwareId.h"
#include "platform/win/Registry.h"
#include "platform/win/TempFolder.h"
#include "StubControl.h"
#include "WebLog.h"
#include "WebLogExports.h"

namespace {

using weblog::WebLog;
using weblog::WebLogSettings;

// Drives WebLog against local HTTP services whose answers the stubs functions set and whose
// received requests they report. It checks return codes, request targets and bodies, the identity
// kept under this HKLM key, and files in a private folder. The fixture resets the services and
// deletes the identity key before and after each test, so every test starts with no stored
// identity and no recorded requests. Tests that read the library's log or cookie jar point its
// settings at a LibraryLog folder.
constexpr char kIdentityKey[] = "SOFTWARE\\GuidGuid13";
constexpr char kDownloaderDoc[] = "<Product><Software_name>Krovlin</Software_name></Product>";

// Errors are ignored, so deleting a key that does not exist is harmless; SetUp and TearDown rely
// on that.
void deleteIdentity() { RegDeleteKeyA(HKEY_LOCAL_MACHINE, kIdentityKey); }

// A fatal gtest assertion inside this void helper only returns from the helper, so the calling
// test goes on after a failed write.
void storeIdentity(const std::string& guid, const std::string& userId) {
  qv::platform::RegKey key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kIdentityKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.receive(),
                            nullptr),
            ERROR_SUCCESS);
  ASSERT_TRUE(qv::platform::WriteStringValueA(key.get(), "guid", guid));
  ASSERT_TRUE(qv::platform::WriteStringValueA(key.get(), "user_id", userId));
}

// Returns an empty string when the key or the value is missing, so absent and empty look alike;
// size leaves the last byte of the zeroed buffer untouched, so the result is always terminated.
std::string storedValue(const char* name) {
  qv::platform::RegKey key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kIdentityKey, 0, KEY_QUERY_VALUE, key.receive()) != ERROR_SUCCESS) return {};
  char buffer[300] = {};
  DWORD size = sizeof buffer - 1;
  if (RegQueryValueExA(key.get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
    return {};
  return buffer;
}

class WebLogTest : public ::testing::Test {
 protected:
  // Stops the test at once when the services do not answer the reset, rather than letting every
  // request check fail later.
  void SetUp() override {
    ASSERT_TRUE(stubs::reset()) << "stand-in services are not running";
    deleteIdentity();
  }
  void TearDown() override { deleteIdentity(); }
};

// Composes the id from the CPU signature, the system volume serial and the adapter
// PickClientAdapter chooses, so the test can match the cid the library puts into each event body.
std::string hardwareClientId() {
  const auto adapters = qv::platform::ListNetworkAdapters();
  return weblog::ComposeClientId(qv::platform::ReadCpuSignature(), qv::platform::SystemVolumeSerial(),
                                 weblog::PickClientAdapter(adapters));
}

TEST_F(WebLogTest, EventBodiesReachTheCollectorExactly) {
  WebLog log;
  const std::string cid = hardwareClientId();
  // Checked on its own first, so a malformed id fails here with the id printed.
  ASSERT_TRUE(std::regex_match(cid, std::regex("[0-9A-F]{16,}"))) << cid;
  // Every body ends with the application fields and the dimensions, encoded: the space in the last
  // dimension becomes '+' and the UTF-8 bytes C3 A9 become %C3%A9.
  const std::string tail = "&an=Downloader&av=1.0.0.0&cd1=1.0.0.0&cd2=PPC&cd3=Sarn&cd4=Krovlin+%C3%A9";
  // Each case pairs category, action and label with the encoded middle of the body; '[' and ']'
  // are percent-encoded while '~' stays, and an empty label is still sent as 'el='.
  struct Case {
    const char *category, *action, *label, *expected;
  } cases[] = {
      {"CrashRate", "Start", "", "&t=event&ec=CrashRate&ea=Start&el="},
      {"PC", "SysOS", "Windows 10 64bit", "&t=event&ec=PC&ea=SysOS&el=Windows+10+64bit"},
      {"DownloadTime", "Server", "[11~20s]", "&t=event&ec=DownloadTime&ea=Server&el=%5B11~20s%5D"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(log.SendEvent("UA-00000000-1", "Downloader", "1.0.0.0", c.category, c.action, c.label,
                            "&cd1=1.0.0.0&cd2=PPC&cd3=Sarn&cd4=Krovlin \xc3\xa9"),
              0);
  }
  // The comparison assumes one request per call, recorded in the order sent, so hits[i] belongs to
  // cases[i].
  const auto hits = stubs::requests("/collect");
  ASSERT_EQ(hits.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(hits[i].method, "POST");
    EXPECT_EQ(hits[i].body, "v=1&tid=UA-00000000-1&cid=" + cid + cases[i].expected + tail);
  }
}

// Only the 200 answer with the GIF89a body counts as sent (0); an empty 200 body, a 500 and a 404
// give -1, and the HTML body gives -3, so a caller can tell an unexpected page from a failed
// request.
TEST_F(WebLogTest, CollectorAnswersAreJudged) {
  struct Case {
    int status;
    std::string body;
    int result;
  } cases[] = {
      {200, "GIF89a", 0}, {200, "", -1}, {200, "<html>thanks</html>", -3}, {500, "GIF89a", -1}, {404, "", -1},
  };
  WebLog log;
  for (const auto& c : cases) {
    // The same object serves every case, so a previous answer must not colour the next result.
    ASSERT_TRUE(stubs::set("/collect", {c.body, c.status}));
    EXPECT_EQ(log.SendEvent("UA-1", "Downloader", "1.0.0.0", "A", "B", "", "&cd1=1&cd2=SEO&cd3=0&cd4="), c.result)
        << c.status << " " << c.body;
  }
}

// Each call leaves out one required value (category, action, version, tracking id, dimensions, or
// label and dimensions as null) and must give -2; the empty request list at the end shows nothing
// was sent.
TEST_F(WebLogTest, EmptyRequiredValuesAreRefusedWithoutARequest) {
  WebLog log;
  const char* dims = "&cd1=1.0.0.0&cd2=SEO&cd3=QV&cd4=Krovlin";
  EXPECT_EQ(log.SendEvent("UA-1", "Downloader", "1.0.0.0", "", "Start", "", dims), -2);
  EXPECT_EQ(log.SendEvent("UA-1", "Downloader", "1.0.0.0", "CrashRate", "", "", dims), -2);
  EXPECT_EQ(log.SendEvent("UA-1", "Downloader", "", "CrashRate", "Start", "", dims), -2);
  EXPECT_EQ(log.SendEvent("", "Downloader", "1.0.0.0", "CrashRate", "Start", "", dims), -2);
  EXPECT_EQ(log.SendEvent("UA-1", "Downloader", "1.0.0.0", "CrashRate", "Start", "", ""), -2);
  EXPECT_EQ(log.SendEvent("UA-1", "Downloader", "1.0.0.0", "CrashRate", "Start", nullptr, nullptr), -2);
  EXPECT_TRUE(stubs::requests("/collect").empty());
}

// The library's files (its log "Logs\\.log" and the cookie jar "cloud") lie in the folder its
// settings name, the installer's work folder; here a fresh one named outside the ANSI code
// page, so that every file of the library is seen to go through wide names.
class LibraryLog {
 public:
  // The process id keeps concurrent test processes from sharing a folder.
  LibraryLog() {
    folder_ = qv::platform::win::TemporaryFolder() + L"qv-weblog \u0141\u00f3d\u017a \u0414\u043c\u0438\u0442\u0440\u0438\u0439 " +
              std::to_wstring(GetCurrentProcessId());
    // Clears leftovers under the same name before the folder is made again.
    clear();
    CreateDirectoryW(folder_.c_str(), nullptr);
  }
  ~LibraryLog() { clear(); }
  // The defaults carry a filesFolderUsable check (FilesFolderIsTheWorkFolderInProgramData asserts
  // it is set); here it is cleared, and the tests using these settings find the library's files
  // written in the folder.
  WebLogSettings settings() const {
    WebLogSettings s = WebLogSettings::Defaults();
    s.filesFolder = folder_;
    s.filesFolderUsable = nullptr;
    return s;
  }
  const std::wstring& folder() const { return folder_; }
  // Reads a file below the folder byte for byte; a missing file gives an empty string, because the
  // failed stream yields nothing.
  std::string read(const std::wstring& relative) const {
    std::ifstream in((folder_ + L"\\" + relative).c_str(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string text() const { return read(L"Logs\\.log"); }

 private:
  // Removes only the files the library is known to make, then the folders; RemoveDirectoryW fails
  // on a non-empty folder, so any other file left behind keeps the folder.
  void clear() {
    DeleteFileW((folder_ + L"\\Logs\\.log").c_str());
    RemoveDirectoryW((folder_ + L"\\Logs").c_str());
    DeleteFileW((folder_ + L"\\cloud").c_str());
    RemoveDirectoryW(folder_.c_str());
  }
  std::wstring folder_;
};

// The default files folder is the product's folder under %ProgramData%, and the defaults come with
// a usability check set.
TEST_F(WebLogTest, FilesFolderIsTheWorkFolderInProgramData) {
  const WebLogSettings s = WebLogSettings::Defaults();
  wchar_t programData[MAX_PATH] = {};
  ASSERT_GT(GetEnvironmentVariableW(L"ProgramData", programData, MAX_PATH), 0u);
  EXPECT_EQ(s.filesFolder, std::wstring(programData) + L"\\Quorvelant\\krovlin_wpf_qv");
  ASSERT_TRUE(s.filesFolderUsable);
}

// The cookie jar is read when the object is made and written back when it goes, in the files
// folder, in libcurl's cookie-file format; nothing lands in the current folder.
TEST_F(WebLogTest, CookieJarLivesInTheFilesFolder) {
  // A jar already in the current folder is removed first, so the final check only sees one this
  // test could have made.
  wchar_t current[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, current);
  const std::wstring strayJar = std::wstring(current) + L"\\cloud";
  DeleteFileW(strayJar.c_str());
  LibraryLog files;
  // One cookie line in the tab-separated cookie-file layout; it must survive the read at
  // construction and the write at destruction.
  const std::string cookie = "127.0.0.1\tFALSE\t/\tFALSE\t0\tqvsession\tabc123";
  {
    std::ofstream jar((files.folder() + L"\\cloud").c_str(), std::ios::binary);
    jar << "# Netscape HTTP Cookie File\n\n" << cookie << "\n";
  }
  {
    // The jar is deleted while the object lives, so a jar found afterwards can only come from the
    // write at destruction, and its holding the cookie shows the cookie was read at construction.
    WebLog log(files.settings());
    ASSERT_TRUE(stubs::set("/collect", {"GIF89a"}));
    EXPECT_EQ(log.SendEvent("UA-1", "Downloader", "1.0.0.0", "A", "B", "", "&cd1=1&cd2=SEO&cd3=0&cd4="), 0);
    DeleteFileW((files.folder() + L"\\cloud").c_str());  // written anew when the object goes
  }
  const std::string jar = files.read(L"cloud");
  EXPECT_EQ(jar.rfind("# Netscape HTTP Cookie File\n", 0), 0u) << jar;
  EXPECT_NE(jar.find(cookie + "\n"), std::string::npos) << jar;
  EXPECT_EQ(GetFileAttributesW(strayJar.c_str()), INVALID_FILE_ATTRIBUTES) << "a cookie jar in the current folder";

  // A files folder that may not be used (not yet made, or not ours) gets nothing.
  WebLogSettings refused = files.settings();
  // A check that always refuses: the library must then create neither the jar nor the Logs folder,
  // even after a successful send.
  refused.filesFolderUsable = [] { return false; };
  DeleteFileW((files.folder() + L"\\cloud").c_str());
  {
    WebLog log(refused);
    EXPECT_EQ(log.SendEvent("UA-1", "Downloader", "1.0.0.0", "A", "B", "", "&cd1=1&cd2=SEO&cd3=0&cd4="), 0);
  }
  EXPECT_EQ(GetFileAttributesW((files.folder() + L"\\cloud").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW((files.folder() + L"\\Logs").c_str()), INVALID_FILE_ATTRIBUTES);
}

// The send fails with -1 and leaves a timestamped line; the ^ anchor requires that line to open
// the log file.
TEST_F(WebLogTest, UnreachableCollectorFailsAndIsLogged) {
  LibraryLog libraryLog;
  WebLogSettings settings = libraryLog.settings();
  settings.collectorUrl = "http://127.0.0.1:18709/collect";  // nothing listens there
  WebLog log(settings);
  EXPECT_EQ(log.SendEvent("UA-1", "Downloader", "1.0.0.0", "A", "B", "", "&cd1=1&cd2=SEO&cd3=0&cd4="), -1);

  const std::string text = libraryLog.text();
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(^\[\d{4}/\d{1,2}/\d{1,2}-\d{1,2}:\d{1,2}:\d{1,2}\] )"
                                                 R"(Failed to perform request \[7\]\n)")))
      << text;
}

// Every answer the library reads is held whole or not at all: up to 1 MiB is taken, a longer
// one (announced by its length or sent chunked) is a failed request that is logged and not
// asked for again.
constexpr int kMaxAnswer = 1048576;

TEST_F(WebLogTest, ServiceAnswersAboveOneMebibyteAreRefused) {
  // Each size is tried with a Content-Length and chunked, since the limit must hold whether or not
  // the length is announced.
  for (const bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunked" : "with its length");
    // Reset inside the loop so the request counts below start again for the chunked pass.
    ASSERT_TRUE(stubs::reset());
    LibraryLog libraryLog;
    WebLog log(libraryLog.settings());

    // Exactly 1048576 bytes of 'x': at the limit, so accepted whole.
    stubs::Answer atLimit{"x"};
    atLimit.repeat = kMaxAnswer;
    atLimit.chunked = chunked;
    ASSERT_TRUE(stubs::set("/QueryDownloader", atLimit));
    const char* answer = nullptr;
    ASSERT_EQ(log.QueryDownloader(&answer, 109, 1033, 101), 0);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(std::string(answer), std::string(kMaxAnswer, 'x'));

    stubs::Answer over = atLimit;
    over.repeat = kMaxAnswer + 1;
    ASSERT_TRUE(stubs::set("/QueryDownloader", over));
    answer = nullptr;
    // One byte over gives -1 and leaves answer null; a failed request is otherwise tried three
    // times (see QueryDownloaderGivesUpAfterThreeAttemptsAndRefusesZeroIds), but this one is asked
    // for once.
    EXPECT_EQ(log.QueryDownloader(&answer, 109, 1033, 101), -1);
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(stubs::requests("/QueryDownloader").size(), 2u);  // no second try of the long one

    // A long bootstrap file of valid addresses moves nothing, even when its start would.
    const std::string bootstrap = "/downloads/service/softwarelog.txt";
    ASSERT_TRUE(stubs::set(bootstrap, {"http://127.0.0.1:18703/alt\r\n"}));
    // A short file with one valid address first moves the base to /alt, giving a known base to
    // watch.
    ASSERT_EQ(log.RefreshServiceUrl(), 0);
    stubs::Answer longBootstrap{"http://127.0.0.1:18703/other\r\n"};
    // Each line is 30 bytes, so 1048576 / 30 + 1 = 34953 lines make 1048590 bytes, just over the
    // limit; the refusal returns -1 and keeps /alt instead of taking the first line.
    longBootstrap.repeat = kMaxAnswer / 30 + 1;
    longBootstrap.chunked = chunked;
    ASSERT_TRUE(stubs::set(bootstrap, longBootstrap));
    EXPECT_EQ(log.RefreshServiceUrl(), -1);
    EXPECT_EQ(log.serviceBaseUrl(), "http://127.0.0.1:18703/alt");
    EXPECT_EQ(stubs::requests(bootstrap).size(), 2u);

    // Successful geolocation lines, too many of them: nothing of them is taken.
    stubs::Answer longGeo{"success,Chile,CL,RM,Region,Santiago,,,,198.51.100.4\n"};
    // Each line is 52 bytes: 1048576 / 52 + 1 = 20165 lines make 1048580 bytes; country and IP
    // stay empty and /csv is asked once, though an answer without success is otherwise fetched
    // five times.
    longGeo.repeat = kMaxAnswer / 52 + 1;
    longGeo.chunked = chunked;
    ASSERT_TRUE(stubs::set("/csv", longGeo));
    log.LocateByIp();
    EXPECT_EQ(log.country(), "");
    EXPECT_EQ(log.publicIp(), "");
    EXPECT_EQ(stubs::requests("/csv").size(), 1u);

    const std::string text = libraryLog.text();
    // Each refused answer leaves one line naming its full URL in the log.
    for (const char* url : {"http://127.0.0.1:18703/QueryDownloader", "http://127.0.0.1:18704/downloads/service/softwarelog.txt",
                            "http://127.0.0.1:18705/csv"}) {
      EXPECT_NE(text.find(std::string("] Answer larger than 1048576 bytes refused: ") + url + "\n"), std::string::npos)
          << url << "\n" << text;
    }
  }
}

// The collector's answer keeps the same limit: 262144 copies of the 4-byte 'GIF\n' are exactly
// 1048576 bytes and accepted, one copy more is 1048580 bytes and refused with -1.
TEST_F(WebLogTest, CollectorAnswerAboveOneMebibyteIsRefused) {
  for (const bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunked" : "with its length");
    LibraryLog libraryLog;
    WebLog log(libraryLog.settings());
    const char* dims = "&cd1=1&cd2=SEO&cd3=0&cd4=";
    stubs::Answer image{"GIF\n"};
    image.repeat = kMaxAnswer / 4;
    image.chunked = chunked;
    ASSERT_TRUE(stubs::set("/collect", image));
    EXPECT_EQ(log.SendEvent("UA-1", "Downloader", "1.0.0.0", "A", "B", "", dims), 0);

    image.repeat = kMaxAnswer / 4 + 1;
    ASSERT_TRUE(stubs::set("/collect", image));
    EXPECT_EQ(log.SendEvent("UA-1", "Downloader", "1.0.0.0", "A", "B", "", dims), -1);
    const std::string text = libraryLog.text();
    // The collector's refusal line carries a bracketed code where the service refusals name the
    // URL.
    EXPECT_NE(text.find("] Answer larger than 1048576 bytes refused [63]\n"), std::string::npos) << text;

    // The connection serves the next post as before.
    ASSERT_TRUE(stubs::set("/collect", {"GIF89a"}));
    EXPECT_EQ(log.SendEvent("UA-1", "Downloader", "1.0.0.0", "A", "B", "", dims), 0);
  }
}

// The answer is set so the third request is the one that succeeds; ids in the query are
// zero-padded to eight digits, 1033 becoming 00001033.
TEST_F(WebLogTest, QueryDownloaderAsksWithItsHeadersAndRetries) {
  ASSERT_TRUE(stubs::set("/QueryDownloader", {kDownloaderDoc, 200, 2}));
  WebLog log;
  const char* answer = nullptr;
  ASSERT_EQ(log.QueryDownloader(&answer, 109, 1033, 101), 0);
  ASSERT_NE(answer, nullptr);
  EXPECT_STREQ(answer, kDownloaderDoc);
  const auto got = stubs::requests("/QueryDownloader");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].method, "GET");
  EXPECT_EQ(got[2].target, "/QueryDownloader?LanguageId=00001033&SoftWareID=00000109&SiteID=00000101");
  EXPECT_EQ(got[2].userAgent, "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)");
  EXPECT_EQ(got[2].acceptLanguage, "zh-cn");
}

TEST_F(WebLogTest, QueryDownloaderGivesUpAfterThreeAttemptsAndRefusesZeroIds) {
  // With an answer that never succeeds, QueryDownloader stops after three requests, returns -1 and
  // leaves answer null.
  ASSERT_TRUE(stubs::set("/QueryDownloader", {kDownloaderDoc, 200, -1}));
  WebLog log;
  const char* answer = nullptr;
  EXPECT_EQ(log.QueryDownloader(&answer, 109, 1033, 101), -1);
  EXPECT_EQ(answer, nullptr);
  EXPECT_EQ(stubs::requests("/QueryDownloader").size(), 3u);

  // Any zero id is refused before a request: the count stays at three and /QueryTools is never
  // asked.
  EXPECT_EQ(log.QueryDownloader(&answer, 0, 1033, 101), -1);
  EXPECT_EQ(log.QueryDownloader(&answer, 109, 0, 101), -1);
  EXPECT_EQ(log.QueryDownloader(&answer, 109, 1033, 0), -1);
  EXPECT_EQ(log.QueryTools(&answer, 0, 1033), -1);
  EXPECT_EQ(stubs::requests("/QueryDownloader").size(), 3u);
  EXPECT_TRUE(stubs::requests("/QueryTools").empty());
}

// An answer that comes a byte a second keeps the receive time-out from firing: a dripping body
// (whole, it would take 10 minutes), or dripping headers, which hold WinINet's own read (no call
// returns before the headers are complete). The request's deadline cuts both, and the service
// is not asked again.
struct DripCase {
  const char* name;
  std::string body;
  int dripMs;
  int dripHeadersMs;
  DWORD boundMs;
};

// Names the case in the test's name.
void PrintTo(const DripCase& c, std::ostream* os) { *os << c.name; }

class WebLogDripTest : public WebLogTest, public ::testing::WithParamInterface<DripCase> {};

// With a 3 s total time-out the call must fail with -1 well before the case's bound, and
// stubs::arrived must show a single request.
TEST_P(WebLogDripTest, IsCutAtTheDeadlineAndNotAskedAgain) {
  const DripCase& c = GetParam();
  stubs::Answer drip{c.body};
  drip.dripMs = c.dripMs;
  drip.dripHeadersMs = c.dripHeadersMs;
  ASSERT_TRUE(stubs::set("/QueryDownloader", drip));
  WebLogSettings settings = WebLogSettings::Defaults();
  settings.get.totalTimeoutMs = 3000;
  WebLog log(settings);
  const char* answer = nullptr;
  // Unsigned subtraction keeps the elapsed time right across GetTickCount's 32-bit wrap.
  const DWORD start = GetTickCount();
  EXPECT_EQ(log.QueryDownloader(&answer, 109, 1033, 101), -1);
  const DWORD took = GetTickCount() - start;
  EXPECT_EQ(answer, nullptr);
  EXPECT_LT(took, c.boundMs) << "the " << c.name << " held the request";
  EXPECT_EQ(stubs::arrived("/QueryDownloader"), 1);
  EXPECT_GT(qv::platform::WinInetGetOptions{}.totalTimeoutMs, 0u);  // shipped requests have a deadline too
}

// Body case: 600 bytes at one a second would take 600 s, against a 60 s bound; headers case: the
// downloader document behind dripping headers, against a 30 s bound.
INSTANTIATE_TEST_SUITE_P(Dripping, WebLogDripTest,
                         ::testing::Values(DripCase{"body", std::string(600, 'x'), 1000, 0, 60000},
                                           // about 150 s for the whole head
                                           DripCase{"headers", kDownloaderDoc, 0, 1000, 30000}));

// A prompt answer is read whole as before, the deadline notwithstanding.
TEST_F(WebLogTest, PromptAnswerIsReadWholeWithinTheDeadline) {
  // Headers dripped at 2 ms a step stay well within the default deadline, so the whole document is
  // read.
  stubs::Answer slowHead{kDownloaderDoc};
  slowHead.dripHeadersMs = 2;
  ASSERT_TRUE(stubs::set("/QueryDownloader", slowHead));
  WebLog log;
  const char* answer = nullptr;
  ASSERT_EQ(log.QueryDownloader(&answer, 109, 1033, 101), 0);
  ASSERT_NE(answer, nullptr);
  EXPECT_STREQ(answer, kDownloaderDoc);
}

// The pointer QueryDownloader hands out points into the object, so a later query changes what an
// earlier pointer shows; a caller must copy the text before asking again.
TEST_F(WebLogTest, SecondQueryReplacesTheFirstAnswer) {
  ASSERT_TRUE(stubs::set("/QueryDownloader", {"<a>first</a>"}));
  WebLog log;
  const char* first = nullptr;
  ASSERT_EQ(log.QueryDownloader(&first, 109, 1033, 101), 0);
  ASSERT_TRUE(stubs::set("/QueryDownloader", {"<b>second</b>"}));
  const char* second = nullptr;
  ASSERT_EQ(log.QueryDownloader(&second, 109, 1033, 101), 0);
  EXPECT_STREQ(second, "<b>second</b>");
  EXPECT_STREQ(first, "<b>second</b>");  // the first pointer shows the object's current answer

  ASSERT_TRUE(stubs::set("/QueryTools", {"tools"}));
  const char* tools = nullptr;
  ASSERT_EQ(log.QueryTools(&tools, 7, 1033), 0);
  EXPECT_STREQ(tools, "tools");
  // QueryTools sends only LanguageId and SoftWareID, zero-padded: 7 becomes 00000007.
  EXPECT_EQ(stubs::requests("/QueryTools").at(0).target, "/QueryTools?LanguageId=00001033&SoftWareID=00000007");
}

// With no stored identity the object makes an upper-case GUID and user id 1001 itself, with no
// /QueryUser request, locates by IP once, and writes both values to the key.
TEST_F(WebLogTest, NewIdentityIsMadeAndStoredWithoutAskingTheService) {
  WebLog log;
  const char* guid = nullptr;
  const char* userId = nullptr;
  ASSERT_EQ(log.GetUserIdentity(&guid, &userId), 0);
  ASSERT_NE(guid, nullptr);
  EXPECT_TRUE(std::regex_match(guid, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
      << guid;
  EXPECT_STREQ(userId, "1001");
  EXPECT_TRUE(stubs::requests("/QueryUser").empty());
  EXPECT_EQ(stubs::requests("/csv").size(), 1u);
  EXPECT_EQ(log.country(), "United States");
  EXPECT_EQ(log.city(), "New York City");
  EXPECT_EQ(log.publicIp(), "203.0.113.9");

  EXPECT_EQ(storedValue("guid"), guid);
  EXPECT_EQ(storedValue("user_id"), "1001");

  // The next object loads it and asks the service for the user id.
  ASSERT_TRUE(stubs::set("/QueryUser", {"4242"}));
  const std::string firstGuid = guid;
  // A second object finds the stored GUID, keeps it, and takes the user id from /QueryUser asked
  // with that GUID.
  WebLog next;
  ASSERT_EQ(next.GetUserIdentity(&guid, &userId), 0);
  EXPECT_EQ(std::string(guid), firstGuid);
  EXPECT_STREQ(userId, "4242");
  const auto asked = stubs::requests("/QueryUser");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].target, "/QueryUser?guid=" + firstGuid);
}

// An empty /QueryUser answer resets the user id to 1001, both returned and stored, while the
// stored GUID stays.
TEST_F(WebLogTest, EmptyServiceAnswerMakesUserIdNewAndKeepsTheGuid) {
  storeIdentity("0A0B0C0D-0001-0002-0304-050607080910", "777");
  ASSERT_TRUE(stubs::set("/QueryUser", {""}));
  WebLog log;
  const char* guid = nullptr;
  const char* userId = nullptr;
  ASSERT_EQ(log.GetUserIdentity(&guid, &userId), 0);
  EXPECT_STREQ(guid, "0A0B0C0D-0001-0002-0304-050607080910");
  EXPECT_STREQ(userId, "1001");
  EXPECT_EQ(storedValue("user_id"), "1001");
}

// When /QueryUser fails all three tries the call still returns 0 but hands back empty strings, and
// the stored user id stays 777.
TEST_F(WebLogTest, UnreachableServiceKeepsTheIdentityHeld) {
  storeIdentity("0A0B0C0D-0001-0002-0304-050607080910", "777");
  ASSERT_TRUE(stubs::set("/QueryUser", {"4242", 200, -1}));
  WebLog log;
  const char* guid = nullptr;
  const char* userId = nullptr;
  ASSERT_EQ(log.GetUserIdentity(&guid, &userId), 0);
  EXPECT_STREQ(guid, "");  // a fresh object held none
  EXPECT_STREQ(userId, "");
  EXPECT_EQ(stubs::requests("/QueryUser").size(), 3u);
  EXPECT_EQ(storedValue("user_id"), "777");
}

// With no file RefreshServiceUrl tries three times, returns -1 and keeps the base; one clean URL
// line moves the base, and later service calls go there.
TEST_F(WebLogTest, BootstrapFileMayMoveTheServiceOnlyToOneUrl) {
  const std::string path = "/downloads/service/softwarelog.txt";
  const std::string defaultBase = WebLogSettings::Defaults().serviceBaseUrl;
  WebLog log;
  EXPECT_EQ(log.RefreshServiceUrl(), -1);  // no file: unreachable, base unchanged
  EXPECT_EQ(stubs::requests(path).size(), 3u);
  EXPECT_EQ(log.serviceBaseUrl(), defaultBase);

  ASSERT_TRUE(stubs::set(path, {"http://127.0.0.1:18703/alt\r\n"}));
  EXPECT_EQ(log.RefreshServiceUrl(), 0);
  EXPECT_EQ(log.serviceBaseUrl(), "http://127.0.0.1:18703/alt");
  ASSERT_TRUE(stubs::set("/alt/QueryUser", {"5"}));
  storeIdentity("0A0B0C0D-0001-0002-0304-050607080910", "777");
  const char* guid = nullptr;
  const char* userId = nullptr;
  ASSERT_EQ(log.GetUserIdentity(&guid, &userId), 0);
  EXPECT_STREQ(userId, "5");  // asked at the new base

  // A 404 counts as unreachable: -1, base kept.
  ASSERT_TRUE(stubs::set(path, {"", 404}));
  EXPECT_EQ(log.RefreshServiceUrl(), -1);  // unreachable again: keeps the moved base
  EXPECT_EQ(log.serviceBaseUrl(), "http://127.0.0.1:18703/alt");

  // A readable body that is not exactly one clean URL (HTML, two URLs, a control byte) returns 0
  // and sets the base back to the default.
  for (const char* body : {"<html>404</html>", "http://a/ http://b/", "http://a/\x01"}) {
    ASSERT_TRUE(stubs::set(path, {body}));
    EXPECT_EQ(log.RefreshServiceUrl(), 0);
    EXPECT_EQ(log.serviceBaseUrl(), defaultBase) << body;
  }
}

// Answers without success are fetched five times and give -1 with nothing kept.
TEST_F(WebLogTest, GeolocationWithoutSuccessIsFetchedFiveTimes) {
  ASSERT_TRUE(stubs::set("/csv", {"fail,private range"}));
  WebLog log;
  EXPECT_EQ(log.LocateByIp(), -1);
  EXPECT_EQ(stubs::requests("/csv").size(), 5u);
  EXPECT_EQ(log.country(), "");

  // The answer is set so a success line follows failures; country is its second field, city its
  // sixth and the IP its last.
  ASSERT_TRUE(stubs::set("/csv", {"success,Chile,CL,RM,Region,Santiago,,,,198.51.100.4", 200, 2, 200, "fail"}));
  EXPECT_EQ(log.LocateByIp(), 0);
  EXPECT_EQ(log.country(), "Chile");
  EXPECT_EQ(log.city(), "Santiago");
  EXPECT_EQ(log.publicIp(), "198.51.100.4");

  ASSERT_TRUE(stubs::set("/csv", {"", 200}));
  EXPECT_EQ(log.LocateByIp(), 0);  // an empty answer changes nothing
  EXPECT_EQ(log.country(), "Chile");
}

// AddUserLog gives -1 and sends nothing while the operation id or software id is 0 or no identity
// has been got yet.
TEST_F(WebLogTest, UsageRecordsCarryTheUseTimeOnceSet) {
  ASSERT_TRUE(stubs::set("/AddUserLog", {"ok"}));
  WebLog log;
  EXPECT_EQ(log.AddUserLog(0, 1, "", 5, 1033, 101, "", "", 0, 0), -1);  // no operation
  const char* guid = nullptr;
  const char* userId = nullptr;
  EXPECT_EQ(log.AddUserLog(10202, 1, "", 5, 1033, 101, "", "", 0, 0), -1);  // no identity yet
  ASSERT_EQ(log.GetUserIdentity(&guid, &userId), 0);
  EXPECT_EQ(log.AddUserLog(10202, 1, "", 0, 1033, 101, "", "", 0, 0), -1);  // no software id
  EXPECT_TRUE(stubs::requests("/AddUserLog").empty());

  // The sleeps make the use time at least one second.
  Sleep(1100);
  EXPECT_EQ(log.AddUserLog(10202, 1, "r d", 5, 1033, 101, "2.0", "a@b.c", 3, 4), 0);
  Sleep(1100);
  EXPECT_EQ(log.AddUserLog(10101, -1, "", 5, 1033, 101, "", "", 0, 0), 0);
  const auto got = stubs::requests("/AddUserLog");
  ASSERT_EQ(got.size(), 2u);
  // The seconds since the object was made, taken at operation 10202 (at least the 1.1 s slept;
  // more on a busy machine) and sent unchanged afterwards.
  const std::string useTime = "&UseTime=" + std::to_string(log.useTimeSeconds()) + "&";
  EXPECT_GE(log.useTimeSeconds(), 1u);
  // Values go in a fixed order; numbers are zero-padded to eight places, text is form-encoded ('r
  // d' becomes r+d, '@' becomes %40), and location and IP come from the geolocation
  // GetUserIdentity ran.
  EXPECT_EQ(got[0].target, "/AddUserLog?USER_ID=1001&OP_ID=00010202&SoftWareID=00000005&RegEmail=a%40b.c" +
                               useTime +
                               "Location=United+States&City=New+York+City&OutIP=203.0.113.9"
                               "&LanguageId=00001033&Result=00000001&ResultData=r+d&SiteID=00000101&CurVersion=2.0"
                               "&ActivityID=00000003&VersionID=00000004");
  EXPECT_NE(got[1].target.find("&OP_ID=00010101&"), std::string::npos);
  EXPECT_NE(got[1].target.find(useTime), std::string::npos);
  // A negative result keeps eight places with the sign first: -1 becomes -0000001.
  EXPECT_NE(got[1].target.find("&Result=-0000001&"), std::string::npos);

  ASSERT_TRUE(stubs::set("/AddUserLog", {""}));
  EXPECT_EQ(log.AddUserLog(10101, 1, "", 5, 1033, 101, "", "", 0, 0), -1);  // empty answer
}

TEST_F(WebLogTest, ReportContentIsEncoded) {
  ASSERT_TRUE(stubs::set("/ReportLog", {"ok"}));
  WebLog log;
  // A zero software id is refused with -1 and sends nothing.
  EXPECT_EQ(log.ReportLog(0, "", "x", ""), -1);
  EXPECT_EQ(log.ReportLog(3, "me@example.org", "disk full & retry=yes", "u1"), 0);
  const auto got = stubs::requests("/ReportLog");
  ASSERT_EQ(got.size(), 1u);
  // USER_ID is empty because this object got no identity; in Content '&' and '=' become %26 and
  // %3D, so they cannot split the query.
  EXPECT_EQ(got[0].target, "/ReportLog?USER_ID=&SoftWareID=00000003&Email=me%40example.org&OutIP=203.0.113.9"
                           "&Content=disk+full+%26+retry%3Dyes&UploadID=u1");
}

// Destroying null is accepted; NSISLog returns 0 at once and sends its usage report later from
// another thread.
TEST_F(WebLogTest, ExportsMakeObjectsAndReportUsageOnTheirOwnThread) {
  IWebLog* object = CreateExportObj();
  ASSERT_NE(object, nullptr);
  DestroyExportObj(object);
  DestroyExportObj(nullptr);

  ASSERT_TRUE(stubs::set("/AddUserLog", {"ok", 200, 0, 503, "", 300}));
  EXPECT_EQ(NSISLog(10001, 5, 1033, 101), 0);
  EXPECT_TRUE(stubs::requests("/AddUserLog").empty());  // returned before the report left
  // waitForRequests blocks until one report arrives; USER_ID 1001 shows a new identity was made
  // for it, and the unset text fields go out empty and the unset numbers as zeros.
  const auto got = stubs::waitForRequests("/AddUserLog", 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].target.find("?USER_ID=1001&OP_ID=00010001&SoftWareID=00000005&"), std::string::npos);
  EXPECT_NE(got[0].target.find("&LanguageId=00001033&Result=00000001&ResultData=&SiteID=00000101&CurVersion="
                               "&ActivityID=00000000&VersionID=00000000"),
            std::string::npos);
}

}  // namespace
