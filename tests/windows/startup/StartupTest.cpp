// The start-up's own rules: the command line, the single-instance hand-over, the bitness label,
// and the unattended run against a scripted install flow.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "easylogging++.h"
#include "product/CConfigure.h"
#include "product/FuntionImpl.h"
#include "startup/CommandLine.h"
#include "startup/FirstRunEvents.h"
#include "startup/SingleInstance.h"
#include "startup/Unattended.h"

// INITIALIZE_EASYLOGGINGPP gives this test program easylogging++'s storage, which it needs once
// because the startup code logs. Tests cover the debug switch, the quiet command line, the bitness
// suffix, the mutex-and-event hand-over between instances, and the unattended run. For the last,
// ScriptedChecks and ScriptedRun implement the install interfaces from a Script: its first fields
// steer each step and the rest record what RunUnattended passed in. ScriptedFlow hands both to the
// run through factory lambdas holding the Script by reference.
INITIALIZE_EASYLOGGINGPP

namespace {

TEST(CommandLine, OnlyTheExactWordDebugOpensTheConsole) {
  EXPECT_TRUE(startup::IsDebugSwitch(L"debug"));
  // Case, surrounding spaces, extra words, slashes and quotes each disqualify; only the bare word
  // matches.
  for (const wchar_t* other : {L"Debug", L"DEBUG", L" debug", L"debug ", L"debug x", L"", L"/debug", L"\"debug\""}) {
    EXPECT_FALSE(startup::IsDebugSwitch(other)) << other;
  }
}

TEST(CommandLine, QuietRunWithItsValues) {
  struct Case {
    const wchar_t* line;
    bool quiet;
    bool error;
    std::wstring dir, lang, log;
  };
  // Switch names ignore case, a quoted value or a quoted whole switch may hold spaces, and an
  // unknown language, an empty /dir= or an unknown switch set error; the last case shows options
  // count only after a leading /quiet.
  const std::vector<Case> cases = {
      {L"", false, false, L"", L"", L""},
      {L"debug", false, false, L"", L"", L""},
      {L"/quiet", true, false, L"", L"", L""},
      {L"/QUIET /Lang=de", true, false, L"", L"de", L""},
      {L"/quiet /dir=C:\\Apps /lang=zhcn /log=C:\\t\\run.log", true, false, L"C:\\Apps", L"zhcn", L"C:\\t\\run.log"},
      {L"/quiet \"/dir=C:\\Program Files\\Apps\"", true, false, L"C:\\Program Files\\Apps", L"", L""},
      {L"/quiet /dir=\"C:\\Program Files\\Apps\" /log=x.log", true, false, L"C:\\Program Files\\Apps", L"", L"x.log"},
      {L"/quiet /lang=xx", true, true, L"", L"xx", L""},
      {L"/quiet /dir=", true, true, L"", L"", L""},
      {L"/quiet /force", true, true, L"", L"", L""},
      {L"/dir=C:\\x /quiet", false, false, L"", L"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "command line: " << std::string(c.line, c.line + wcslen(c.line)));
    const startup::ParsedCommandLine p = startup::ParseCommandLine(c.line);
    EXPECT_EQ(p.quiet, c.quiet);
    EXPECT_EQ(!p.error.empty(), c.error);
    if (!c.error) {
      EXPECT_EQ(p.options.installDir, c.dir);
      EXPECT_EQ(p.options.language, c.lang);
      EXPECT_EQ(p.options.logFile, c.log);
    }
  }
  // Codes map to indices without regard to case ('ZHTW' gives 10); an unknown code gives an empty
  // optional.
  EXPECT_EQ(startup::LanguageIndexForCode(L"en"), 0);
  EXPECT_EQ(startup::LanguageIndexForCode(L"ZHTW"), 10);
  EXPECT_EQ(startup::LanguageIndexForCode(L"tr"), 14);
  EXPECT_FALSE(startup::LanguageIndexForCode(L"jp").has_value());
}

TEST(FirstRun, SixtyFourBitProcessReportsSixtyFourBitWindows) {
  // A 64-bit process only runs on 64-bit Windows, which is not WOW64 for it.
  const std::string expected = (sizeof(void*) == 8 || FuntionImpl::IsWow64()) ? " 64bit" : " 32bit";
  EXPECT_EQ(startup::BitnessSuffix(), expected);
  if (sizeof(void*) == 8) {
    EXPECT_EQ(startup::BitnessSuffix(), " 64bit");
  }
}

// A top-level window of a class of the test's own, as the first instance's main window.
struct TestWindow {
  // Registers the class and creates a popup so BringFirstForward, given this class, has a window
  // to find; the test asserts hwnd is not null.
  explicit TestWindow(const wchar_t* cls) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = cls;
    RegisterClassW(&wc);
    hwnd = CreateWindowExW(0, cls, L"first", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, wc.hInstance, nullptr);
  }
  ~TestWindow() { DestroyWindow(hwnd); }
  HWND hwnd;
};

// Test-only names keep this test's mutex and event apart from those of the next test.
TEST(SingleInstance, SecondStartFindsTheLockAndWaitsForTheFirstWindow) {
  const startup::SingleInstance::Names names{L"Local\\KrovlinStartupTest.Mutex", L"Local\\KrovlinStartupTest.Shown"};
  constexpr wchar_t kClass[] = L"KrovlinStartupTest_Frame";
  startup::SingleInstance first(names);
  ASSERT_TRUE(first.IsFirst());
  {
    startup::SingleInstance second(names);
    EXPECT_FALSE(second.IsFirst());
    // No window yet: the wait ends at its bound and finds nothing to bring forward.
    EXPECT_FALSE(second.BringFirstForward(kClass, 100));
  }
  TestWindow window(kClass);
  ASSERT_NE(window.hwnd, nullptr);
  // MainWindowShown signals the event third waits on; it comes after the window exists so the
  // wake-up finds it.
  first.MainWindowShown();
  startup::SingleInstance third(names);
  EXPECT_FALSE(third.IsFirst());
  const DWORD start = GetTickCount();
  EXPECT_TRUE(third.BringFirstForward(kClass, 60000));
  EXPECT_LT(GetTickCount() - start, 30000u);  // woken by the event, not by the bound
}

// Once the first object is destroyed the lock is released, so the next object becomes first.
TEST(SingleInstance, LockGoesWithTheFirstInstance) {
  const startup::SingleInstance::Names names{L"Local\\KrovlinStartupTest.Mutex2", L"Local\\KrovlinStartupTest.Shown2"};
  { startup::SingleInstance first(names); ASSERT_TRUE(first.IsFirst()); }
  startup::SingleInstance next(names);
  EXPECT_TRUE(next.IsFirst());
}

// ---- Unattended run against a scripted flow ------------------------------------------------

struct Script {
  // The fields down to runResult steer the scripted checks and run.
  bool appRunningRefuses = false;
  MessageKind checkRefusal = MessageKind::NoEnoughSpace;
  bool dirRefuses = false;
  std::vector<MessageKind> runMessages;
  bool installFails = false;
  int runResult = 0;
  // What the flow saw.
  std::wstring typedDir;
  InstallRunInputs inputs;
  bool serviceStopped = false;
  bool ran = false;
  std::wstring downloadFolder;
};

class ScriptedChecks : public PreInstallChecks {
 public:
  explicit ScriptedChecks(Script& s) : s_(s) {}
  bool AppIsRunning(InstallView& view) override {
    if (s_.appRunningRefuses) view.ShowMessageBox(MessageKind::AppExist);
    return !s_.appRunningRefuses;
  }
  // Records the typed folder and on success appends \Krovlin, so the test can see the run is given
  // the final folder, not the typed one.
  bool CheckInstallDir(InstallView& view, const std::wstring& typed, std::wstring& finalFolder) override {
    s_.typedDir = typed;
    if (s_.dirRefuses) {
      view.ShowMessageBox(s_.checkRefusal);
      return false;
    }
    finalFolder = typed + L"\\Krovlin";
    return true;
  }
  void StopProductService() override { s_.serviceStopped = true; }

 private:
  Script& s_;
};

class ScriptedRun : public InstallRun {
 public:
  explicit ScriptedRun(Script& s) : s_(s) {}
  // Calls the view in a fixed order: download folder, progress of 50 of 100 bytes, the scripted
  // messages, install failure, full progress only when runResult is 0, then EndInstall;
  // RunUnattended turns these calls into report lines and its exit code.
  int Run(InstallView& view, const InstallRunInputs& inputs) override {
    s_.ran = true;
    s_.inputs = inputs;
    view.GetDownloadFolder(s_.downloadFolder);
    view.ShowDownloadProgress(50, 100);
    for (MessageKind kind : s_.runMessages) view.ShowMessageBox(kind);
    if (s_.installFails) view.ShowInstallFailed();
    if (s_.runResult == 0) view.ShowInstallProgress(100.0);
    view.EndInstall();
    return s_.runResult;
  }
  void RequestStop() override {}

 private:
  Script& s_;
};

// The lambdas capture the Script by reference, so it must outlive every use of the flow.
InstallFlow ScriptedFlow(Script& s) {
  InstallFlow flow;
  flow.makeChecks = [&s](CConfigure&) { return std::make_unique<ScriptedChecks>(s); };
  flow.makeRun = [&s](CConfigure&) { return std::make_unique<ScriptedRun>(s); };
  return flow;
}

struct QuietCase {
  const char* what;
  Script script;
  int exitCode;
};

// Exit codes: 0 installed, 2 no connection, 3 stall, 4 failed verification, 5 any refused check, 6
// installer failure, 7 installer time-out, 8 no address, 1 failure with no message; a failure
// message shown outweighs a claimed success, as the last case's 4 shows.
TEST(Unattended, EachOutcomeHasItsExitCode) {
  auto with = [](auto change) {
    Script s;
    change(s);
    return s;
  };
  const std::vector<QuietCase> cases = {
      {"installed", Script{}, 0},
      {"no connection", with([](Script& s) { s.runMessages = {MessageKind::InternetFail}; s.runResult = -1; }), 2},
      {"stall", with([](Script& s) { s.runMessages = {MessageKind::InternetTimeout}; s.runResult = -1; }), 3},
      {"verification", with([](Script& s) { s.runMessages = {MessageKind::MD5Fail}; s.runResult = -1; }), 4},
      {"product running", with([](Script& s) { s.appRunningRefuses = true; }), 5},
      {"no space", with([](Script& s) { s.dirRefuses = true; }), 5},
      {"bad folder", with([](Script& s) { s.dirRefuses = true; s.checkRefusal = MessageKind::PathError; }), 5},
      {"installer failed", with([](Script& s) { s.installFails = true; s.runResult = -1; }), 6},
      {"installer time-out", with([](Script& s) { s.runMessages = {MessageKind::InstallRunTimeOut}; s.runResult = -1; }), 7},
      {"no address", with([](Script& s) { s.runMessages = {MessageKind::UrlFail}; s.runResult = -1; }), 8},
      {"failure without message", with([](Script& s) { s.runResult = -1; }), 1},
      {"success claimed after a failure shown", with([](Script& s) { s.runMessages = {MessageKind::MD5Fail}; }), 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Script s = c.script;
    CConfigure record(1, 0, 2);
    std::vector<std::string> log;
    startup::UnattendedRun run;
    run.record = &record;
    run.installDir = L"C:\\Program Files\\Quorvelant";
    run.languageIndex = 4;
    run.report = [&log](const std::string& line) { log.push_back(line); };
    run.downloadFolder = [](std::wstring& folder) {
      folder = L"C:\\work\\";
      return true;
    };
    const int code = startup::RunUnattended(ScriptedFlow(s), run);
    EXPECT_EQ(code, c.exitCode);
    // When the product is running the folder check is never reached, so typedDir stays empty.
    EXPECT_EQ(s.typedDir, s.appRunningRefuses ? L"" : L"C:\\Program Files\\Quorvelant");
    const bool checksPassed = !s.appRunningRefuses && !s.dirRefuses;
    EXPECT_EQ(s.ran, checksPassed);
    EXPECT_EQ(s.serviceStopped, checksPassed);
    if (checksPassed) {
      EXPECT_EQ(s.inputs.installDir, L"C:\\Program Files\\Quorvelant\\Krovlin");
      EXPECT_EQ(s.inputs.languageIndex, 4);
      EXPECT_EQ(s.downloadFolder, L"C:\\work\\");
      // The progress call (50, 100) must reach the report as this percentage line.
      EXPECT_NE(std::find(log.begin(), log.end(), "Download 50% (50 of 100 bytes)"), log.end());
    }
    ASSERT_FALSE(log.empty());
    // The last line is Installed, or names the exit code with wording that tells refused checks
    // from a failed run.
    EXPECT_EQ(log.back(), code == 0 ? "Installed"
                                    : (checksPassed ? "Failed, exit code " : "Checks refused, exit code ") +
                                          std::to_string(code));
  }
}

// An empty InstallFlow, with no factories, must end as kQuietFailed rather than 0.
TEST(Unattended, NoFlowInTheBuildIsAFailureNotASuccess) {
  CConfigure record(1, 0, 2);
  std::vector<std::string> log;
  startup::UnattendedRun run;
  run.record = &record;
  run.report = [&log](const std::string& line) { log.push_back(line); };
  EXPECT_EQ(startup::RunUnattended(InstallFlow{}, run), startup::kQuietFailed);
}

}  // namespace
