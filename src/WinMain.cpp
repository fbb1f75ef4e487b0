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

#include "analytics/CUserLog.h"
#include "easylogging++.h"
#include "install/InstallFlow.h"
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
#include "win/WindowBase.h"

INITIALIZE_EASYLOGGINGPP

namespace {

constexpr wchar_t kWindowClass[] = L"QUORVELANT_UI_Frame";
constexpr wchar_t kWindowTitle[] = L"Krovlin";
constexpr DWORD kWindowStyle = WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr RECT kWindowRect = {0, 0, 600, 400};
// How long a second start waits for the first one's window (it appears after the product
// record is loaded, which can take a few service attempts).
constexpr DWORD kFirstWindowWait = 30000;

// The install flow this executable runs. Empty until the install layer provides its factory.
InstallFlow MakeInstallFlow() { return {}; }

void QueueEvent(const std::string& category, const std::string& action, const std::string& label) {
  CUserLog::instance().send(category, action, label, false);
}

// ---- The main window (the skeleton until the main window class takes its place) ----------

struct MainWindow {
  HINSTANCE instance = nullptr;
  std::wstring message;
  startup::LoadedProduct product;
  HWND hwnd = nullptr;
};

LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
      break;
    }
    case WM_CREATE: {
      // The window's own initialisation: product record, log, analytics context.
      auto* window = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      window->product = startup::LoadProductRecord(window->instance, CUserLog::instance());
      const CConfigure& record = *window->product.record;
      const wchar_t* source = record.loadSource == CConfigure::kSourceService ? L"the configuration service"
                                                                              : L"the embedded configure.xml";
      window->message = record.Software_name + L" " + record.Software_version + L"\nProduct record from " + source +
                        L".\nLog: " + (window->product.logPath.empty() ? L"(none)" : window->product.logPath);
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      if (auto* window = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
        InflateRect(&rc, -24, -24);
        DrawTextW(dc, window->message.c_str(), -1, &rc, DT_WORDBREAK | DT_NOPREFIX);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_DESTROY:
      CUserLog::instance().send("CrashRate", "Close", "", true);
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

std::unique_ptr<MainWindow> ConstructMainWindow(HINSTANCE instance, const InstallFlow& /*flow*/) {
  auto window = std::make_unique<MainWindow>();
  window->instance = instance;
  return window;
}

// Creates the window with the title, style and rectangle above, centres it and shows it with
// the focus. False when it could not be created.
bool CreateMainWindow(MainWindow& window) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = MainWindowProc;
  wc.hInstance = window.instance;
  wc.hIcon = LoadIconW(window.instance, MAKEINTRESOURCEW(143));
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&wc)) return false;
  window.hwnd = CreateWindowExW(0, kWindowClass, kWindowTitle, kWindowStyle, kWindowRect.left, kWindowRect.top,
                                kWindowRect.right - kWindowRect.left, kWindowRect.bottom - kWindowRect.top, nullptr,
                                nullptr, window.instance, &window);
  if (!window.hwnd) return false;
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  SetWindowPos(window.hwnd, nullptr, work.left + (work.right - work.left - kWindowRect.right) / 2,
               work.top + (work.bottom - work.top - kWindowRect.bottom) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(window.hwnd, SW_SHOW);
  SetFocus(window.hwnd);
  return true;
}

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
  std::unique_ptr<MainWindow> window = ConstructMainWindow(instance, MakeInstallFlow());
  startup::SendStartEvents(QueueEvent);
  if (CreateMainWindow(*window)) {
    single.MainWindowShown();
    qvui::RunMessageLoop();
  }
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
  run.languageIndex = startup::LanguageIndexForCode(parsed.options.language).value_or(0);
  run.report = report;
  CConfigure* record = product.record.get();
  run.downloadFolder = [record](std::wstring& folder) {
    folder = GetWorkFolder(*record);
    if (folder.empty()) return false;
    if (folder.back() != L'\\') folder += L'\\';
    return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
  };
  const int code = product.record->loadSource == CConfigure::kSourceNone ? startup::kQuietFailed
                                                                          : startup::RunUnattended(MakeInstallFlow(), run);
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
