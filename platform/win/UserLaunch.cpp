#include "platform/win/UserLaunch.h"

#include <exdisp.h>
#include <oleauto.h>
#include <servprov.h>
#include <shellapi.h>
#include <shldisp.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <vector>

#include "platform/win/ComPtr.h"
#include "platform/win/UniqueHandle.h"

namespace qv::platform::win {

namespace {

// The service of the shell's top-level browser (its desktop window).
constexpr GUID kTopLevelBrowser = {0x4c96be40, 0x915c, 0x11cf, {0x99, 0xd3, 0x00, 0xaa, 0x00, 0x4a, 0xe8, 0x37}};

std::string errorText(const char* what, DWORD error) { return std::string(what) + " (error " + std::to_string(error) + ")"; }

// A primary token of the shell's process, or why there is none.
UniqueHandle shellToken(std::string* why) {
  HWND shell = GetShellWindow();
  if (!shell) {
    *why = "no desktop shell runs";
    return {};
  }
  DWORD pid = 0;
  GetWindowThreadProcessId(shell, &pid);
  if (pid == 0 || pid == GetCurrentProcessId()) {
    *why = "no desktop shell runs";
    return {};
  }
  UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) {
    *why = errorText("the shell's process cannot be opened", GetLastError());
    return {};
  }
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process.get(), TOKEN_DUPLICATE, &raw)) {
    *why = errorText("the shell's token cannot be had", GetLastError());
    return {};
  }
  UniqueHandle token(raw);
  HANDLE primary = nullptr;
  if (!DuplicateTokenEx(token.get(), TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT |
                                         TOKEN_ADJUST_SESSIONID,
                        nullptr, SecurityImpersonation, TokenPrimary, &primary)) {
    *why = errorText("the shell's token cannot be duplicated", GetLastError());
    return {};
  }
  return UniqueHandle(primary);
}

DWORD startHere(std::vector<wchar_t>& line, const std::wstring& folder) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_DEFAULT_ERROR_MODE, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &si, &pi))
    return GetLastError();
  UniqueHandle process(pi.hProcess), thread(pi.hThread);
  return 0;
}

struct ComScope {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ~ComScope() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
};

struct Bstr {
  explicit Bstr(const std::wstring& text) : value(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  ~Bstr() { SysFreeString(value); }
  BSTR value;
};

// The shell's own ShellExecute, reached through its desktop window: it runs in the shell's
// process, as the shell's user.
HRESULT shellExecuteInShell(const std::wstring& file, std::string* why) {
  ComScope com;
  ComPtr<IShellWindows> windows;
  HRESULT hr = CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                                windows.receiveVoid());
  if (FAILED(hr)) {
    *why = "no shell windows to ask";
    return hr;
  }
  VARIANT empty;
  VariantInit(&empty);
  long hwnd = 0;
  ComPtr<IDispatch> desktop;
  hr = windows->FindWindowSW(&empty, &empty, SWC_DESKTOP, &hwnd, SWFO_NEEDDISPATCH, desktop.receive());
  if (hr != S_OK || !desktop) {
    *why = "no desktop shell runs";
    return FAILED(hr) ? hr : E_FAIL;
  }
  ComPtr<IServiceProvider> provider;
  ComPtr<IShellBrowser> browser;
  ComPtr<IShellView> view;
  ComPtr<IDispatch> background;
  ComPtr<IShellFolderViewDual> folderView;
  ComPtr<IDispatch> application;
  ComPtr<IShellDispatch2> shell;
  if (FAILED(hr = desktop->QueryInterface(IID_IServiceProvider, provider.receiveVoid())) ||
      FAILED(hr = provider->QueryService(kTopLevelBrowser, IID_IShellBrowser, browser.receiveVoid())) ||
      FAILED(hr = browser->QueryActiveShellView(view.receive())) ||
      FAILED(hr = view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.receiveVoid())) ||
      FAILED(hr = background->QueryInterface(IID_IShellFolderViewDual, folderView.receiveVoid())) ||
      FAILED(hr = folderView->get_Application(application.receive())) ||
      FAILED(hr = application->QueryInterface(IID_IShellDispatch2, shell.receiveVoid()))) {
    *why = "the desktop shell cannot be asked (" + std::to_string(static_cast<unsigned long>(hr)) + ")";
    return hr;
  }
  Bstr name(file);
  VARIANT operation;
  VariantInit(&operation);
  operation.vt = VT_BSTR;
  Bstr open(L"open");
  operation.bstrVal = open.value;
  VARIANT show;
  VariantInit(&show);
  show.vt = VT_I4;
  show.lVal = SW_SHOWNORMAL;
  hr = shell->ShellExecute(name.value, empty, empty, operation, show);
  if (FAILED(hr)) *why = "the desktop shell refused it (" + std::to_string(static_cast<unsigned long>(hr)) + ")";
  return hr;
}

}  // namespace

UserLaunch StartAsShellUser(const std::wstring& commandLine, const std::wstring& folder) {
  UserLaunch out;
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  line.push_back(L'\0');
  std::string why;
  UniqueHandle token = shellToken(&why);
  if (token) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (CreateProcessWithTokenW(token.get(), 0, nullptr, line.data(), CREATE_DEFAULT_ERROR_MODE, nullptr,
                                folder.empty() ? nullptr : folder.c_str(), &si, &pi)) {
      UniqueHandle process(pi.hProcess), thread(pi.hThread);
      out.asShellUser = true;
      out.note = "started as the desktop shell's user";
      return out;
    }
    why = errorText("starting with the shell's token failed", GetLastError());
    line.assign(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
  }
  out.error = startHere(line, folder);
  out.note = "started by this process: " + why;
  return out;
}

UserLaunch OpenAsShellUser(const std::wstring& address) {
  UserLaunch out;
  std::string why;
  if (SUCCEEDED(shellExecuteInShell(address, &why))) {
    out.asShellUser = true;
    out.note = "opened by the desktop shell, as its user";
    return out;
  }
  const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr,
                                                               SW_SHOWNORMAL));
  if (result <= 32) out.error = static_cast<DWORD>(result);
  out.note = "opened by this process: " + why;
  return out;
}

}  // namespace qv::platform::win
