// The launch splash: its frames, the product started in its own folder without our handles,
// the message when it cannot be started, and the end of the process. The splash ends its
// process, so it runs in a child of the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>

#include "Common/CAlientWnd.h"
#include "Common/DialogRules.h"
#include "DialogsTestSupport.h"
#include "platform/win/TempFolder.h"
#include "platform/win/UniqueHandle.h"
#include "platform/win/UserLaunch.h"
#include "win/Snapshot.h"

namespace dialogs_test {
namespace {

using qv::platform::win::UniqueHandle;

std::wstring tempFolder(const std::wstring& name) {
  std::wstring folder = qv::platform::win::TemporaryFolder() + name + L"\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

std::string readFile(const std::wstring& path) {
  std::string text;
  if (FILE* f = _wfopen(path.c_str(), L"rb")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

std::wstring env(const wchar_t* name) {
  wchar_t value[MAX_PATH] = {};
  GetEnvironmentVariableW(name, value, MAX_PATH);
  return value;
}

// A copy of the stand-in product in a folder of its own, with a blank in its name. Each case
// names its own: cases run side by side, and one would read the other's report.
struct StandIn {
  std::wstring folder;
  std::wstring exe = folder + L"Krovlin.exe";
  std::wstring report = folder + L"report.txt";
  explicit StandIn(const std::wstring& name) : folder(tempFolder(L"qv dialogs " + name)) {
    CopyFileW(winPath(DIALOGS_STAND_IN).c_str(), exe.c_str(), FALSE);
    DeleteFileW(report.c_str());
  }
  std::wstring commandLine() const { return L"\"" + exe + L"\""; }
};

// A signalled event this process may hand down, named to the stand-in by its value.
struct Probe {
  UniqueHandle event;
  Probe() {
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    event = UniqueHandle(CreateEventW(&sa, TRUE, TRUE, nullptr));
    SetEnvironmentVariableW(L"QV_PROBE_HANDLE",
                            std::to_wstring(reinterpret_cast<ULONG_PTR>(event.get())).c_str());
  }
  ~Probe() { SetEnvironmentVariableW(L"QV_PROBE_HANDLE", nullptr); }
};

bool waitForFile(const std::wstring& path) {
  for (int i = 0; i < 600; ++i) {  // the stand-in writes it as it starts; 60 s at most
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES && !readFile(path).empty()) return true;
    Sleep(100);
  }
  return false;
}

TEST(SplashLaunch, ProductStartsInItsFolderWithoutOurHandles) {
  StandIn product(L"started");
  Probe probe;
  SetEnvironmentVariableW(L"QV_STAND_IN_REPORT", product.report.c_str());
  ASSERT_TRUE(probe.event);

  // The probe sees a handle that is handed down...
  {
    std::wstring line = product.commandLine();
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi));
    UniqueHandle process(pi.hProcess), thread(pi.hThread);
    ASSERT_EQ(WaitForSingleObject(process.get(), 60000), WAIT_OBJECT_0);
    EXPECT_NE(readFile(product.report).find("inherited=1"), std::string::npos) << readFile(product.report);
    DeleteFileW(product.report.c_str());
  }
  // ...and the product gets none, in its own folder.
  ASSERT_EQ(StartProduct(product.commandLine(), launchFolder(product.commandLine())), 0u);
  ASSERT_TRUE(waitForFile(product.report));
  const std::string report = readFile(product.report);
  EXPECT_NE(report.find("inherited=0"), std::string::npos) << report;
  std::wstring folder = product.folder;
  folder.pop_back();
  EXPECT_NE(report.find("folder=" + qvui::narrow(folder) + "\n"), std::string::npos) << report;
  SetEnvironmentVariableW(L"QV_STAND_IN_REPORT", nullptr);

  EXPECT_NE(StartProduct(L"\"" + product.folder + L"missing.exe\"", product.folder), 0u);
}

// The product is the user's program: where a desktop shell runs it is started with the
// shell's token (the logged-on user, unelevated); where none runs (Wine here, a run as
// SYSTEM), by this process as before, and the log says which.
TEST(SplashLaunch, ProductStartsAsTheShellsUserWhereAShellRuns) {
  StandIn product(L"user");
  SetEnvironmentVariableW(L"QV_STAND_IN_REPORT", product.report.c_str());
  const qv::platform::win::UserLaunch launch =
      qv::platform::win::StartAsShellUser(product.commandLine(), launchFolder(product.commandLine()));
  SetEnvironmentVariableW(L"QV_STAND_IN_REPORT", nullptr);
  ASSERT_EQ(launch.error, 0u) << launch.note;
  if (GetShellWindow()) {
    EXPECT_TRUE(launch.asShellUser) << launch.note;
  } else {
    EXPECT_FALSE(launch.asShellUser);
    EXPECT_EQ(launch.note, "started by this process: no desktop shell runs");
  }
  ASSERT_TRUE(waitForFile(product.report));
  const std::string report = readFile(product.report);
  EXPECT_NE(report.find("inherited=0"), std::string::npos) << report;
  std::wstring folder = product.folder;
  folder.pop_back();
  EXPECT_NE(report.find("folder=" + qvui::narrow(folder) + "\n"), std::string::npos) << report;

  const qv::platform::win::UserLaunch missing =
      qv::platform::win::StartAsShellUser(L"\"" + product.folder + L"missing.exe\"", product.folder);
  EXPECT_NE(missing.error, 0u) << missing.note;
}

// The child ends with this plus what the splash returned: the splash itself ends nothing.
constexpr int kChildExitBase = 100;

TEST(SplashLaunch, SplashStartsTheProductAndReturnsLaunched) {
  StandIn product(L"launched");
  const std::wstring splashReport = product.folder + L"splash.txt";
  DeleteFileW(splashReport.c_str());
  const int code = runChild("DISABLED_DialogsChild.Splash", {{L"QV_STAND_IN_REPORT", product.report},
                                                             {L"QV_SPLASH_COMMAND", product.commandLine()},
                                                             {L"QV_SPLASH_REPORT", splashReport},
                                                             {L"QV_SPLASH_SNAPSHOT", L"splash"}});
  EXPECT_EQ(code, kChildExitBase + static_cast<int>(CAlientWnd::kLaunched)) << "the splash ended the process itself";
  ASSERT_TRUE(waitForFile(product.report));
  const std::string report = readFile(product.report);
  EXPECT_NE(report.find("inherited=0"), std::string::npos) << report;
  std::wstring folder = product.folder;
  folder.pop_back();
  EXPECT_NE(report.find("folder=" + qvui::narrow(folder) + "\n"), std::string::npos) << report;

  // The frames went round while the launch waited.
  std::istringstream lines(readFile(splashReport));
  std::set<std::string> frames;
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind("frame=", 0) == 0) frames.insert(line.substr(6));
  EXPECT_GE(frames.size(), 3u);
  for (const std::string& f : frames) EXPECT_EQ(f.rfind("skin/gif/bg", 0), 0u) << f;
  EXPECT_NE(readFile(splashReport).find("snapshot=1"), std::string::npos);
}

TEST(SplashLaunch, FailureToStartIsShownThenTheSplashReturns) {
  const std::wstring folder = tempFolder(L"qv dialogs missing");
  const std::wstring splashReport = folder + L"splash.txt";
  DeleteFileW(splashReport.c_str());
  const int code = runChild("DISABLED_DialogsChild.Splash",
                            {{L"QV_SPLASH_COMMAND", L"\"" + folder + L"absent.exe\""}, {L"QV_SPLASH_REPORT", splashReport}});
  EXPECT_EQ(code, kChildExitBase + static_cast<int>(CAlientWnd::kLaunched));
  const std::string report = readFile(splashReport);
  EXPECT_NE(report.find("error=CreateProcess failed ("), std::string::npos) << report;
}

// The child: the splash with a watcher on its own thread's timer that writes what it sees.
FILE* g_report = nullptr;
HWND g_splash = nullptr;
int g_ticks = 0;
int g_boxTicks = 0;

// Only this process's box: a splash running beside it in another case shows one too, and
// closing that one would take its error from it.
BOOL CALLBACK findError(HWND h, LPARAM found) {
  DWORD process = 0;
  GetWindowThreadProcessId(h, &process);
  if (process != GetCurrentProcessId()) return TRUE;
  wchar_t title[64] = {};
  GetWindowTextW(h, title, 64);
  if (std::wstring(title) == L"error" && IsWindowVisible(h)) {
    *reinterpret_cast<HWND*>(found) = h;
    return FALSE;
  }
  return TRUE;
}

// Every text of the box's static controls, one after another.
BOOL CALLBACK readStatics(HWND h, LPARAM out) {
  wchar_t cls[32] = {}, text[256] = {};
  GetClassNameW(h, cls, 32);
  GetWindowTextW(h, text, 256);
  if (_wcsicmp(cls, L"Static") == 0) *reinterpret_cast<std::wstring*>(out) += text;
  return TRUE;
}

void CALLBACK watch(HWND, UINT, UINT_PTR, DWORD) {
  if (!g_report) return;
  if (g_splash) {
    if (auto* splash = dynamic_cast<CAlientWnd*>(qvui::WindowBase::FromHandle(g_splash))) {
      if (qvui::Control* fore = splash->FindControl(L"foreImage"))
        std::fprintf(g_report, "frame=%s\n", qvui::narrow(fore->bkImage()).c_str());
      // Only the case that names a picture takes one: cases running side by side would
      // write the same file.
      const std::wstring shot = env(L"QV_SPLASH_SNAPSHOT");
      if (++g_ticks == 5 && !shot.empty())
        std::fprintf(g_report, "snapshot=%d\n",
                     qvui::saveWindowPng(*splash, screenshotPath(qvui::narrow(shot))) ? 1 : 0);
    }
  }
  HWND box = nullptr;
  EnumWindows(findError, reinterpret_cast<LPARAM>(&box));
  if (box) {
    // The box belongs to the launch thread, which may still be filling it in: it is read
    // again on the next ticks until its text is there (5 s at most), then closed.
    std::wstring text;
    EnumChildWindows(box, readStatics, reinterpret_cast<LPARAM>(&text));
    if (text.find(L"CreateProcess") != std::wstring::npos || ++g_boxTicks >= 50) {
      std::fprintf(g_report, "error=%s\n", qvui::narrow(text).c_str());
      PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
  }
  std::fflush(g_report);
}

TEST(DISABLED_DialogsChild, Splash) {
  g_report = _wfopen(env(L"QV_SPLASH_REPORT").c_str(), L"w");
  ASSERT_NE(g_report, nullptr);
  Probe probe;  // a handle the product must not get
  CAlientWnd splash(env(L"QV_SPLASH_COMMAND"), L"Krovlin");
  whenWindowOpens(L"CALIENTWND_UI_Frame", [](HWND hwnd) {
    g_splash = hwnd;
    SetTimer(nullptr, 0, 100, watch);
  });
  const UINT code = splash.RunModal();
  std::fprintf(g_report, "returned=%u\n", code);
  std::fclose(g_report);
  ExitProcess(kChildExitBase + code);
}

}  // namespace
}  // namespace dialogs_test
