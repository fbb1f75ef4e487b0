// Installer entry: a short list of steps, each a function below. The DLL search is locked down
// before anything else, one installer runs per session, the running executable gets its
// firewall entry, and then either the main window runs its message loop or, with "/quiet", the
// install runs without one.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "Common/InstallFlowChoice.h"
#include "Common/InstallUIMainWnd.h"
#include "Common/UserLanguage.h"
#include "analytics/CUserLog.h"
#include "easylogging++.h"
#include "install/InstallFlow.h"
#include "install/InstallFlowFactory.h"
#include "product/LoggingSetup.h"
#include "startup/CommandLine.h"
#include "startup/ComScope.h"
#include "startup/DebugConsole.h"
#include "startup/DllHardening.h"
#include "startup/Firewall.h"
#include "startup/FirstRunEvents.h"
#include "startup/ProductRecord.h"
#include "startup/SingleInstance.h"
#include "startup/Unattended.h"
#include "win/Module.h"
#include "win/SkinArchive.h"
#include "win/WindowBase.h"

INITIALIZE_EASYLOGGINGPP

namespace {

constexpr wchar_t kWindowClass[] = L"QUORVELANT_UI_Frame";
constexpr int kSkinArchiveId = 138;
// How long a second start waits for the first one's window (it shows before the product
// record is loaded, but a loaded machine can be slow to get there).
constexpr DWORD kFirstWindowWait = 30000;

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

void AuthorizeOwnExecutable() {
  wchar_t path[256] = {};
  GetModuleFileNameW(nullptr, path, 256);
  startup::AuthorizeInFirewall(path);
}

int RunWindowed(HINSTANCE instance, startup::SingleInstance& single) {
  qvui::enableDpiAwareness();
  qvui::GdiplusSession gdiplus;
  qvui::setDefaultSkin(qvui::SkinArchive::fromResource(instance, kSkinArchiveId));
  InstallUIMainWnd* window = ConstructMainWindow();
  startup::SendStartEvents(QueueEvent);
  // Title "Krovlin", pop-up with system menu and minimise box, 600 by 400 at 0,0, centred.
  if (window->CreateMainWindow()) {
    single.MainWindowShown();
    qvui::RunMessageLoop();
  }
  window->Finish();  // stops a running install in bounded time before the process ends
  return 0;
}

// ---- Unattended ---------------------------------------------------------------------------

std::wstring DefaultInstallFolder() {
  wchar_t programFiles[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, programFiles, CSIDL_PROGRAM_FILES, FALSE)) return {};
  return std::wstring(programFiles) + L"\\Quorvelant";
}

int RunQuiet(HINSTANCE instance, const startup::ParsedCommandLine& parsed) {
  std::ofstream logFile;
  if (!parsed.options.logFile.empty()) logFile.open(parsed.options.logFile.c_str(), std::ios::app);
  auto report = [&logFile](const std::string& line) {
    LOG(INFO) << " Quiet: " << line;
    if (logFile) logFile << line << std::endl;
  };
  if (!parsed.error.empty()) {
    report(std::string("Usage: /quiet [/dir=FOLDER] [/lang=CODE] [/log=FILE]"));
    return startup::kQuietUsage;
  }
  startup::SendStartEvents(QueueEvent);
  startup::LoadedProduct product = startup::LoadProductRecord(instance, CUserLog::instance());
  report("Product record " + std::string(product.record->loadSource == CConfigure::kSourceNone ? "missing" : "loaded"));

  startup::UnattendedRun run;
  run.record = product.record.get();
  run.installDir = parsed.options.installDir.empty() ? DefaultInstallFolder() : parsed.options.installDir;
  // Without "/lang", the language the window would start in.
  run.languageIndex = startup::LanguageIndexForCode(parsed.options.language)
                          .value_or(uilang::ShippedComboItemFor(uilang::UserStartLanguage().index));
  run.report = report;
  CConfigure* record = product.record.get();
  run.saveProductLanguage = [record, index = run.languageIndex] { startup::SaveProductLanguage(*record, index); };
  run.downloadFolder = [record](std::wstring& folder) { return PrepareWorkFolder(*record, folder); };
  const int code = product.record->loadSource == CConfigure::kSourceNone ? startup::kQuietFailed
                                                                          : startup::RunUnattended(ChooseInstallFlow(MakeInstallFlow()), run);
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
  if (!single.IsFirst()) {
    if (parsed.quiet) return startup::kQuietAlreadyRunning;
    single.BringFirstForward(kWindowClass, kFirstWindowWait);
    return 0;
  }

  qvui::setInstance(instance);
  const startup::ComScope com;
  AuthorizeOwnExecutable();
  if (!com.ok()) return parsed.quiet ? startup::kQuietFailed : 0;

  if (parsed.quiet) return RunQuiet(instance, parsed);
  return RunWindowed(instance, single);
}
