// The dialog tests' shared helpers; the process set-up is the window tests' own
// (tests/support/WindowTestMain.cpp), with the shipped skin.
#include "DialogsTestSupport.h"
#include "platform/win/UniqueHandle.h"

namespace dialogs_test {
namespace {

// The one pending whenWindowOpens of the test thread.
struct Pending {
  std::wstring cls;
  std::function<void(HWND)> action;
  UINT_PTR timer = 0;
};
// Only one wait exists at a time; a new whenWindowOpens replaces the old one.
Pending g_pending;

// Enumeration callback: it stops at the first visible window whose class matches and writes its
// handle through found. Class names longer than 127 characters are cut.
BOOL CALLBACK findShown(HWND h, LPARAM found) {
  wchar_t cls[128] = {};
  GetClassNameW(h, cls, 128);
  if (g_pending.cls == cls && IsWindowVisible(h)) {
    *reinterpret_cast<HWND*>(found) = h;
    return FALSE;
  }
  return TRUE;
}

// A thread timer with no window runs from whichever loop dispatches this thread's messages,
// including a box's modal loop. While nothing matching is shown, it simply waits for the next
// tick.
void CALLBACK onTick(HWND, UINT, UINT_PTR, DWORD) {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), findShown, reinterpret_cast<LPARAM>(&found));
  if (!found || !g_pending.action) return;
  // The wait is cleared before action runs, so the action can start a new wait and later ticks
  // cannot fire it twice.
  KillTimer(nullptr, g_pending.timer);
  std::function<void(HWND)> action = std::move(g_pending.action);
  g_pending = Pending{};
  action(found);
}

}  // namespace

void whenWindowOpens(const wchar_t* cls, std::function<void(HWND)> action) {
  if (g_pending.timer) KillTimer(nullptr, g_pending.timer);
  g_pending.cls = cls;
  g_pending.action = std::move(action);
  g_pending.timer = SetTimer(nullptr, 0, 20, onTick);
}

std::wstring screenshotPath(const std::string& name) {
  const std::wstring dir = winPath(DIALOGS_SCREENSHOTS);
  const std::wstring parent = dir.substr(0, dir.rfind(L'\\'));
  CreateDirectoryW(parent.c_str(), nullptr);
  CreateDirectoryW(dir.c_str(), nullptr);
  return dir + L"\\" + qvui::widen(name) + L".png";
}

int runChild(const std::string& testName, const std::vector<std::pair<std::wstring, std::wstring>>& env) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" --gtest_filter=" + qvui::widen(testName) +
                      L" --gtest_also_run_disabled_tests";
  // The child inherits this process's environment, so the entries are set just around
  // CreateProcessW and removed again whether or not it started; -2 means it did not start.
  for (const auto& [name, value] : env) SetEnvironmentVariableW(name.c_str(), value.c_str());
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  for (const auto& entry : env) SetEnvironmentVariableW(entry.first.c_str(), nullptr);
  if (!started) return -2;
  qv::platform::win::UniqueHandle process(pi.hProcess), thread(pi.hThread);
  // A child still running after 120 seconds is ended with exit code 99 and reported as -1.
  if (WaitForSingleObject(process.get(), 120000) != WAIT_OBJECT_0) {
    TerminateProcess(process.get(), 99);
    return -1;
  }
  DWORD code = 0;
  GetExitCodeProcess(process.get(), &code);
  return static_cast<int>(code);
}

}  // namespace dialogs_test
