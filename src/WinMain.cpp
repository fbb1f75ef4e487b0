// Installer entry: a short list of steps, each a function below. The DLL search is locked down
// before anything else, one installer runs per session, the running executable gets its
// firewall entry for the run, and then either the main window runs its message loop or, with
// "/quiet", the install runs without one. One installer runs per machine.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "Common/InstallFlowChoice.h"
#include "Common/InstallUIMainWnd.h"
#include "Common/UserLanguage.h"
#include "analytics/CUserLog.h"
#include "easylogging++.h"
#include "install/InstallFlow.h"
#include "install/InstallFlowFactory.h"
#include "install/InstallSession.h"
#include "platform/Utf8.h"
#include "platform/win/ModulePath.h"
#include "product/CConfigure.h"
#include "resources/ResourceIds.h"
#include "startup/CommandLine.h"
#include "startup/ComScope.h"
#include "startup/DebugConsole.h"
#include "startup/DllHardening.h"
#include "startup/Firewall.h"
#include "startup/FirstRunEvents.h"
#include "startup/SingleInstance.h"
#include "startup/Unattended.h"
#include "win/Module.h"
#include "win/SkinArchive.h"
#include "win/WindowBase.h"

INITIALIZE_EASYLOGGINGPP

namespace {

constexpr wchar_t kWindowClass[] = L"QUORVELANT_UI_Frame";
// How long a second start waits for the first one's window (it shows before the product
// record is loaded, but a loaded machine can be slow to get there).
constexpr DWORD kFirstWindowWait = 30000;
// How long a closing window waits for the events still queued to leave.
constexpr auto kCloseEventsWait = std::chrono::seconds(10);

void QueueEvent(const std::string& category, const std::string& action, const std::string& label) {
  CUserLog::instance().send(category, action, label, false);
}

// ---- The main window ---------------------------------------------------------------------

// The window object deletes itself in Finish(); it loads the product record itself, off the
// UI thread, while its first page shows.
InstallUIMainWnd* ConstructMainWindow() { return new InstallUIMainWnd(ChooseInstallFlow(MakeInstallFlow())); }

// ---- Start-up steps -----------------------------------------------------------------------

void OpenDebugConsoleIfAsked(const std::wstring& commandLine) {
  if (startup::IsDebugSwitch(commandLine)) startup::attachDebugConsole();
  std::printf("test");
  std::fflush(stdout);
}

// A second user's start while the first user's installer runs: one install per machine.
void TellAnotherInstallRuns() {
  MessageBoxW(nullptr, L"Krovlin Setup is already running on this computer, perhaps for another user. "
                       L"Please wait until it has finished, then try again.",
              L"Krovlin", MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

int RunWindowed(HINSTANCE instance, startup::SingleInstance& single) {
  qvui::enableDpiAwareness();
  qvui::GdiplusSession gdiplus;
  qvui::setDefaultSkin(qvui::SkinArchive::fromResource(instance, KROVLIN_RES_SKIN_ARCHIVE));
  InstallUIMainWnd* window = ConstructMainWindow();
  startup::SendStartEvents(QueueEvent);
  // Title "Krovlin", pop-up with system menu and minimise box, 600 by 400 at 0,0, centred.
  if (window->CreateMainWindow()) {
    single.MainWindowShown();
    qvui::RunMessageLoop();
  }
  window->Finish();  // stops a running install in bounded time before the process ends
  // The close's own events ("CloseInstallCompleteWindow" and the like) are still queued.
  CUserLog::instance().flush(kCloseEventsWait);
  return 0;
}

// ---- Unattended ---------------------------------------------------------------------------

constexpr char kQuietUsageLine[] = "Usage: KrovlinSetup.exe /quiet [/dir=ABSOLUTE_FOLDER] [/lang=CODE] [/log=FILE]";

int RunQuiet(HINSTANCE instance, const startup::ParsedCommandLine& parsed, startup::QuietLog& log) {
  auto report = [&log](const std::string& line) { log(line); };
  if (!parsed.error.empty()) {
    // One line, before anything is loaded or downloaded.
    report("Refused (" + qv::platform::toUtf8(parsed.error) + "). " + kQuietUsageLine);
    return startup::kQuietUsage;
  }
  startup::SendStartEvents(QueueEvent);
  InstallSession session(ChooseInstallFlow(MakeInstallFlow()));
  session.Load(instance);
  const CConfigure* record = session.record();
  const bool loaded = record && record->loadSource != CConfigure::kSourceNone;
  report("Product record " + std::string(loaded ? "loaded" : "missing"));

  startup::UnattendedRun run;
  run.installDir = parsed.options.installDir;
  // Without "/lang", the language the window would start in.
  run.languageIndex = startup::LanguageIndexForCode(parsed.options.language)
                          .value_or(uilang::ShippedComboItemFor(uilang::UserStartLanguage().index));
  run.report = report;
  const int code = loaded ? startup::RunUnattended(session, run) : startup::kQuietFailed;
  CUserLog::instance().flush(std::chrono::seconds(30));  // the run's last events leave first
  CUserLog::instance().send("CrashRate", "Close", "", true);
  return code;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLineText, int) {
  startup::HardenDllSearch();
  const std::wstring commandLine = commandLineText ? commandLineText : L"";
  OpenDebugConsoleIfAsked(commandLine);
  const startup::ParsedCommandLine parsed = startup::ParseCommandLine(commandLine);

  startup::SingleInstance single;
  if (parsed.quiet) {
    startup::QuietLog log(parsed.options.logFile);
    if (!single.Note().empty()) log("Single instance: " + single.Note());
    if (!single.IsFirst()) {
      log(startup::kAnotherSetupRuns);
      return startup::kQuietAlreadyRunning;
    }
    qvui::setInstance(instance);
    const startup::ComScope com;
    // Taken back when wWinMain returns, before COM ends.
    const startup::FirewallEntryForRun firewallEntry(qv::platform::win::ModulePath());
    if (!com.ok()) return startup::kQuietFailed;
    return RunQuiet(instance, parsed, log);
  }
  if (!single.Note().empty()) LOG(INFO) << " Single instance: " << single.Note();
  if (!single.IsFirst()) {
    // The first one may run in another user's session, where its window cannot be shown.
    if (!single.BringFirstForward(kWindowClass, kFirstWindowWait)) TellAnotherInstallRuns();
    return 0;
  }

  qvui::setInstance(instance);
  const startup::ComScope com;
  // Taken back when wWinMain returns, before COM ends.
  const startup::FirewallEntryForRun firewallEntry(qv::platform::win::ModulePath());
  if (!com.ok()) return 0;
  return RunWindowed(instance, single);
}
