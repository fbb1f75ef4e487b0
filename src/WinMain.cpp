// Installer entry: the first analytics events, then the main window and its message loop.
#include <windows.h>
#include <objbase.h>

#include <string>

#include "Common/InstallFlowChoice.h"
#include "Common/InstallUIMainWnd.h"
#include "analytics/CUserLog.h"
#include "install/InstallFlowFactory.h"
#include "product/FuntionImpl.h"
#include "easylogging++.h"
#include "win/Module.h"
#include "win/SkinArchive.h"

INITIALIZE_EASYLOGGINGPP

namespace {

constexpr int kSkinArchiveId = 138;
constexpr wchar_t kMarkerKey[] = L"SOFTWARE\\Quorvelant\\Downloader2.5.0";

// The first events of a run; the system's own name and language only once per machine.
void sendStartEvents(CUserLog& analytics) {
  analytics.send("CrashRate", "Start", "", false);
  if (FuntionImpl::ReadRegString(HKEY_LOCAL_MACHINE, kMarkerKey, L"GA_PC").empty()) {
    const std::string bitness = FuntionImpl::IsWow64() ? " 64bit" : " 32bit";
    analytics.send("PC", "SysOS", FuntionImpl::GetSystemName() + bitness, false);
    analytics.send("PC", "SysLanguage", FuntionImpl::GetSystemLanguage(), false);
    FuntionImpl::WriteRegString(HKEY_LOCAL_MACHINE, kMarkerKey, L"GA_PC", L"1");
  }
  analytics.send("Download", "1.Launch", "", false);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  qvui::setInstance(instance);
  const HRESULT com = CoInitialize(nullptr);
  if (FAILED(com)) return 0;
  qvui::enableDpiAwareness();
  qvui::GdiplusSession gdiplus;
  qvui::setDefaultSkin(qvui::SkinArchive::fromResource(instance, kSkinArchiveId));
  // The window loads the product record itself, off the UI thread.
  auto* window = new InstallUIMainWnd(ChooseInstallFlow(MakeInstallFlow()));
  sendStartEvents(CUserLog::instance());
  if (window->CreateMainWindow()) qvui::RunMessageLoop();
  window->Finish();
  CoUninitialize();
  return 0;
}
