// The owner window of the dialog tests and helpers that drive the windows from inside their
// modal loops.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "Common/ImageCarousel.h"
#include "Common/UserMessages.h"
#include "core/Utf8.h"
#include "win/Buttons.h"
#include "win/Container.h"
#include "win/WindowBase.h"
#include "support/WindowDriving.h"

namespace dialogs_test {

using qvtest::centre;
using qvtest::mouseClick;
using qvtest::pump;

// The main window's stand-in: the shipped main-window layout, the messages the dialogs post
// to it recorded, and the carousel's timer and dots forwarded as the main window does.
class HostWindow : public qvui::WindowBase {
 public:
  HWND open() {
    return Create(nullptr, L"dialogs test owner", WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE, 0, 40, 40, 650, 360);
  }
  void showRunningPage() {
    if (auto* tabs = Find<qvui::TabLayout>(L"main_tablayout")) tabs->selectItem(1);
    host().finishAnimations();
  }
  std::vector<UINT> posted;  // UM_QUIT, UM_DELETE_DOWNLOAD as they arrived
  ImageCarousel* carousel = nullptr;

  void Notify(qvui::Notification& n) override {
    if (n.type == qvui::notify::kSelectChanged && carousel) carousel->OnSelectChanged(n.sender);
    WindowBase::Notify(n);
  }

 protected:
  std::wstring GetWindowClassName() const override { return L"QvDialogsTestOwner"; }
  std::wstring GetSkinFile() const override { return L"InstallMainWnd.xml"; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM, bool& handled) override {
    handled = false;
    if (msg == UM_QUIT || msg == UM_DELETE_DOWNLOAD) {
      posted.push_back(msg);
      handled = true;
    } else if (msg == WM_TIMER && carousel) {
      handled = carousel->OnTimer(wParam);
    }
    return 0;
  }
};


// Runs the thread's messages until `done` holds or `boundMs` have passed; false on the bound.
inline bool pumpUntil(const std::function<bool()>& done, DWORD boundMs = 60000) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > boundMs) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    pump();
  }
  return true;
}

// Calls `action` on this thread once a top-level window of class `cls` made by this thread
// exists, from whatever message loop runs then (a modal one included).
void whenWindowOpens(const wchar_t* cls, std::function<void(HWND)> action);

// "Z:/x/y" as a path Windows programs take.
inline std::wstring winPath(const char* zPath) {
  std::wstring p = qvui::widen(zPath);
  for (wchar_t& c : p)
    if (c == L'/') c = L'\\';
  return p;
}

std::wstring screenshotPath(const std::string& name);

// Runs this test program again with only `testName` (a disabled case) and the extra
// environment entries; its exit code, or -1 when it did not end within the bound.
int runChild(const std::string& testName, const std::vector<std::pair<std::wstring, std::wstring>>& env);

}  // namespace dialogs_test
