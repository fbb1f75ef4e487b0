// The start-up's own rules: the command line, the single-instance hand-over, the bitness label,
// and the unattended run against a scripted install flow.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "easylogging++.h"
#include "platform/win/SecureFolder.h"
#include "platform/win/UniqueHandle.h"
#include "product/CConfigure.h"
#include "product/FuntionImpl.h"
#include "startup/CommandLine.h"
#include "startup/FirstRunEvents.h"
#include "startup/SingleInstance.h"
#include "startup/Unattended.h"

INITIALIZE_EASYLOGGINGPP

namespace {

TEST(CommandLine, OnlyTheExactWordDebugOpensTheConsole) {
  EXPECT_TRUE(startup::IsDebugSwitch(L"debug"));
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
  const std::vector<Case> cases = {
      {L"", false, false, L"", L"", L""},
      {L"debug", false, false, L"", L"", L""},
      {L"/quiet", true, false, L"", L"", L""},
      {L"/QUIET /Lang=de", true, false, L"", L"de", L""},
      {L"/quiet /dir=C:\\Apps /lang=zhcn /log=C:\\t\\run.log", true, false, L"C:\\Apps", L"zhcn", L"C:\\t\\run.log"},
      {L"/quiet \"/dir=C:\\Program Files\\Apps\"", true, false, L"C:\\Program Files\\Apps", L"", L""},
      {L"/quiet /dir=\"C:\\Program Files\\Apps\" /log=x.log", true, false, L"C:\\Program Files\\Apps", L"", L"x.log"},
      {L"/quiet /dir=C:/Apps", true, false, L"C:/Apps", L"", L""},
      {L"/quiet /dir=\\\\server\\share\\Apps", true, false, L"\\\\server\\share\\Apps", L"", L""},
      // Refused with 64 before anything happens: unknown, empty, twice, not absolute.
      {L"/quiet /lang=xx", true, true, L"", L"xx", L""},
      {L"/quiet /dir=", true, true, L"", L"", L""},
      {L"/quiet /force", true, true, L"", L"", L""},
      {L"/quiet /quiet", true, true, L"", L"", L""},
      {L"/quiet /lang=en /lang=de", true, true, L"", L"", L""},
      {L"/quiet /lang=en /LANG=en", true, true, L"", L"", L""},
      {L"/quiet /dir=C:\\a /dir=C:\\b", true, true, L"", L"", L""},
      {L"/quiet /log=a.log /log=b.log", true, true, L"", L"", L""},
      {L"/quiet /dir=Krovlin", true, true, L"", L"", L""},
      {L"/quiet /dir=C:Krovlin", true, true, L"", L"", L""},
      {L"/quiet /dir=\\Krovlin", true, true, L"", L"", L""},
      {L"/quiet /dir=..\\Krovlin", true, true, L"", L"", L""},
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

TEST(SingleInstance, OneInstallerPerMachine) {
  const startup::SingleInstance::Names test{L"KrovlinStartupTest", L"Mutex", L"Shown"};
  startup::SingleInstance first(test);
  ASSERT_TRUE(first.IsFirst());
  startup::SingleInstance second(test);
  EXPECT_FALSE(second.IsFirst());
  // No window anywhere: the second start is told so at once instead of hanging on.
  first.MainWindowShown();
  EXPECT_FALSE(second.BringFirstForward(L"KrovlinStartupTest.NoSuchClass", 60000));
}

TEST(SingleInstance, SecondStartFindsTheLockAndWaitsForTheFirstWindow) {
  const startup::SingleInstance::Names names{L"KrovlinStartupTest1", L"Mutex", L"Shown"};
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
  first.MainWindowShown();
  startup::SingleInstance third(names);
  EXPECT_FALSE(third.IsFirst());
  const DWORD start = GetTickCount();
  EXPECT_TRUE(third.BringFirstForward(kClass, 60000));
  EXPECT_LT(GetTickCount() - start, 30000u);  // woken by the event, not by the bound
}

TEST(SingleInstance, LockGoesWithTheFirstInstance) {
  const startup::SingleInstance::Names names{L"KrovlinStartupTest2", L"Mutex", L"Shown"};
  { startup::SingleInstance first(names); ASSERT_TRUE(first.IsFirst()); }
  startup::SingleInstance next(names);
  EXPECT_TRUE(next.IsFirst());
}

// A name made first by someone who is not an administrator never stops an administrator's
// run. Where the system has private namespaces the squatter's global name is not even ours
// to look at; without them (Wine) ours is made with a descriptor and checked on open.
TEST(SingleInstance, ASquattedNameDoesNotStopTheRun) {
  const std::vector<BYTE> account = qv::platform::win::CurrentUserSid();
  ASSERT_FALSE(account.empty());
  LPWSTR accountText = nullptr;
  ASSERT_TRUE(ConvertSidToStringSidW(const_cast<BYTE*>(account.data()), &accountText));
  const std::wstring user = accountText;
  LocalFree(accountText);
  struct Case {
    const char* what;
    std::wstring sddl;
  } cases[] = {
      // Another account's lock that shuts administrators out.
      {"administrators shut out", L"D:P(A;;GA;;;S-1-5-21-9-9-9-1001)"},
      // Made by an unelevated program of this user, open to everyone.
      {"owned by the user", L"O:" + user + L"D:(A;;GA;;;WD)"},
  };
  const bool privateNamespaces = [] {
    HANDLE boundary = CreateBoundaryDescriptorW(L"KrovlinStartupTestProbe", 0);
    if (boundary) DeleteBoundaryDescriptor(boundary);
    return boundary != nullptr;
  }();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring space = L"KrovlinStartupTestSquat" + std::to_wstring(n++);
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.sddl.c_str(), SDDL_REVISION_1, &sd, nullptr));
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    qv::platform::win::UniqueHandle squat(CreateMutexW(&sa, FALSE, (L"Global\\" + space + L".Mutex").c_str()));
    LocalFree(sd);
    ASSERT_TRUE(squat) << GetLastError();

    startup::SingleInstance run({space.c_str(), L"Mutex", L"Shown"});
    EXPECT_TRUE(run.IsFirst());
    if (!privateNamespaces) {
      EXPECT_NE(run.Note().find("held by someone else"), std::string::npos) << run.Note();
    }
    // A real second run is still told that one runs.
    startup::SingleInstance second({space.c_str(), L"Mutex", L"Shown"});
    if (privateNamespaces) {
      EXPECT_FALSE(second.IsFirst());
    }
  }
}

// ---- Unattended run against a scripted flow ------------------------------------------------
// The exit code of every outcome of the real worker is tested with the worker itself
// (install_windows_test); here the session's plumbing: checks on the product folder, the
// outcome of the run, the code.

struct Script {
  bool appRunningRefuses = false;
  bool dirRefuses = false;
  RunOutcome outcome = RunOutcome::Installed;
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
  bool CheckInstallDir(InstallView& view, const std::wstring& typed, std::wstring& finalFolder) override {
    s_.typedDir = typed;
    if (s_.dirRefuses) {
      view.ShowMessageBox(MessageKind::NoEnoughSpace);
      return false;
    }
    finalFolder = typed;
    return true;
  }
  void StopProductService(const StopSignal&) override { s_.serviceStopped = true; }

 private:
  Script& s_;
};

class ScriptedRun : public InstallRun {
 public:
  explicit ScriptedRun(Script& s) : s_(s) {}
  RunOutcome Run(InstallView& view, const InstallRunInputs& inputs) override {
    s_.ran = true;
    s_.inputs = inputs;
    view.GetDownloadFolder(s_.downloadFolder);
    view.ShowDownloadProgress(50, 100);
    // A message that belongs to another failure must not decide the code.
    if (s_.outcome != RunOutcome::Installed) view.ShowMessageBox(MessageKind::InstallRunTimeOut);
    view.EndInstall();
    return s_.outcome;
  }
  void RequestStop() override {}

 private:
  Script& s_;
};

InstallFlow ScriptedFlow(Script& s) {
  InstallFlow flow;
  flow.makeChecks = [&s](CConfigure&) { return std::make_unique<ScriptedChecks>(s); };
  flow.makeRun = [&s](CConfigure&) { return std::make_unique<ScriptedRun>(s); };
  return flow;
}

LoadedRecord TestRecord() {
  auto record = std::make_shared<CConfigure>(1, 0, 2);
  record->Software_name = L"Krovlin";
  return LoadedRecord{record, {}};
}

TEST(Unattended, TheOutcomeNotTheMessageGivesTheExitCode) {
  struct Case {
    const char* what;
    Script script;
    int exitCode;
  };
  auto with = [](auto change) {
    Script s;
    change(s);
    return s;
  };
  const std::vector<Case> cases = {
      {"installed", Script{}, 0},
      {"product running", with([](Script& s) { s.appRunningRefuses = true; }), 5},
      {"no space", with([](Script& s) { s.dirRefuses = true; }), 5},
      {"no work folder", with([](Script& s) { s.outcome = RunOutcome::NoWorkFolder; }), 1},
      {"installer failed", with([](Script& s) { s.outcome = RunOutcome::InstallerFailed; }), 6},
      {"time-out", with([](Script& s) { s.outcome = RunOutcome::InstallerTimedOut; }), 7},
      {"too many requests", with([](Script& s) { s.outcome = RunOutcome::TooManyRequests; }), 8},
      {"download's disk full", with([](Script& s) { s.outcome = RunOutcome::NoSpace; }), 5},
      {"download not writable", with([](Script& s) { s.outcome = RunOutcome::WriteFailed; }), 1},
      {"stalled", with([](Script& s) { s.outcome = RunOutcome::Stalled; }), 3},
      {"stopped", with([](Script& s) { s.outcome = RunOutcome::Stopped; }), 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Script s = c.script;
    InstallSession session(ScriptedFlow(s));
    session.Adopt(TestRecord());
    std::vector<std::string> log;
    startup::UnattendedRun run;
    run.installDir = L"C:\\Program Files\\Quorvelant";
    run.languageIndex = 4;
    run.report = [&log](const std::string& line) { log.push_back(line); };
    const int code = startup::RunUnattended(session, run);
    EXPECT_EQ(code, c.exitCode);
    // The checks get the product folder inside the one given, as in the window.
    EXPECT_EQ(s.typedDir, s.appRunningRefuses ? L"" : L"C:\\Program Files\\Quorvelant\\Krovlin");
    const bool checksPassed = !s.appRunningRefuses && !s.dirRefuses;
    EXPECT_EQ(s.ran, checksPassed);
    EXPECT_EQ(s.serviceStopped, checksPassed);
    if (checksPassed) {
      EXPECT_EQ(s.inputs.installDir, L"C:\\Program Files\\Quorvelant\\Krovlin");
      EXPECT_EQ(s.inputs.languageIndex, 4);
      EXPECT_FALSE(s.downloadFolder.empty());
      EXPECT_NE(std::find(log.begin(), log.end(), "Download 50% (50 of 100 bytes)"), log.end());
    }
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), code == 0 ? "Installed"
                                    : (checksPassed ? "Failed, exit code " : "Checks refused, exit code ") +
                                          std::to_string(code));
  }
}

TEST(Unattended, NoFlowOrNoRecordIsAFailureNotASuccess) {
  std::vector<std::string> log;
  startup::UnattendedRun run;
  run.report = [&log](const std::string& line) { log.push_back(line); };
  InstallSession noFlow{InstallFlow{}};
  noFlow.Adopt(TestRecord());
  EXPECT_EQ(startup::RunUnattended(noFlow, run), startup::kQuietFailed);
  Script s;
  InstallSession noRecord(ScriptedFlow(s));
  EXPECT_EQ(startup::RunUnattended(noRecord, run), startup::kQuietFailed);
  EXPECT_FALSE(s.ran);
}

// ---- The session's service stop --------------------------------------------------------------

// A product service that does not stop: only the run's stop ends the wait for it.
struct ServiceWait {
  std::atomic<DWORD> thread{0};
  qv::platform::win::UniqueHandle entered{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::atomic<bool> cutByStop{false};
  std::atomic<bool> ran{false};
};

class StuckServiceChecks : public PreInstallChecks {
 public:
  explicit StuckServiceChecks(ServiceWait& w) : w_(w) {}
  bool AppIsRunning(InstallView&) override { return true; }
  bool CheckInstallDir(InstallView&, const std::wstring& typed, std::wstring& finalFolder) override {
    finalFolder = typed;
    return true;
  }
  void StopProductService(const StopSignal& stop) override {
    w_.thread = GetCurrentThreadId();
    SetEvent(w_.entered.get());
    w_.cutByStop = WaitForSingleObject(stop.event(), 60000) == WAIT_OBJECT_0;
  }

 private:
  ServiceWait& w_;
};

class RecordingRun : public InstallRun {
 public:
  explicit RecordingRun(ServiceWait& w) : w_(w) {}
  RunOutcome Run(InstallView&, const InstallRunInputs&) override {
    w_.ran = true;
    return RunOutcome::Stopped;
  }
  void RequestStop() override {}

 private:
  ServiceWait& w_;
};

// The window's thread runs the checks; the wait for the product's service belongs to the
// run's worker, and a quit ends it.
TEST(Session, ServiceStopWaitsOnTheWorkerAndAStopEndsIt) {
  ServiceWait w;
  ASSERT_TRUE(w.entered.get());
  InstallFlow flow;
  flow.makeChecks = [&w](CConfigure&) { return std::make_unique<StuckServiceChecks>(w); };
  flow.makeRun = [&w](CConfigure&) { return std::make_unique<RecordingRun>(w); };
  InstallSession session(flow);
  session.Adopt(TestRecord());
  startup::HeadlessInstallView view([](const std::string&) {}, session, 0);
  std::wstring finalFolder;
  ASSERT_TRUE(session.PrepareInstall(view, L"C:\\Apps", finalFolder));
  EXPECT_EQ(w.thread.load(), 0u) << "the service was stopped by the checks on the caller's thread";
  ASSERT_TRUE(session.Start(view, InstallRunInputs{}));
  ASSERT_EQ(WaitForSingleObject(w.entered.get(), 60000), WAIT_OBJECT_0);
  EXPECT_NE(w.thread.load(), GetCurrentThreadId());
  session.RequestStop();
  session.Join();
  EXPECT_TRUE(w.cutByStop) << "the stop did not reach the wait for the service";
  EXPECT_TRUE(w.ran) << "the run follows the service stop";
}

}  // namespace
