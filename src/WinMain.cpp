// Installer entry. For now it loads the product record (configuration service, else the
// embedded configure.xml), sets up the log in the work folder, starts the analytics client
// with the first events, and shows which product it found.
#include <windows.h>
#include <objbase.h>

#include <memory>
#include <optional>
#include <string>

#include "product/CConfigure.h"
#include "analytics/CUserLog.h"
#include "product/EmbeddedConfigure.h"
#include "product/FuntionImpl.h"
#include "product/LoggingSetup.h"
#include "product/ProductDocument.h"
#include "easylogging++.h"

INITIALIZE_EASYLOGGINGPP

namespace {

constexpr wchar_t kWindowClass[] = L"QUORVELANT_UI_Frame";
constexpr wchar_t kWindowTitle[] = L"Krovlin";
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

// Loads the product record, sets up the log and hands the context to the analytics client.
// Returns what the window shows.
std::wstring loadProduct(HINSTANCE instance, CUserLog& analytics, std::unique_ptr<CConfigure>& record) {
  std::string xml;
  std::optional<productdoc::EmbeddedLabels> labels;
  if (ReadEmbeddedConfigure(instance, xml)) labels = productdoc::EmbeddedLabels::Parse(xml);
  if (!labels) labels.emplace();  // no embedded record: every label reads empty
  const ProductIds ids = ReadProductIds(*labels);

  record = std::make_unique<CConfigure>(ids.downloaderId, ids.languageId, ids.siteId);
  LoadProductConfiguration(*record, *labels);
  const std::wstring logPath = configureLogging(*record);
  LOG(INFO) << " Request For Product Config -- " << "[Downloader Id]: " << ids.downloaderId
            << " [Site Id]: " << ids.siteId << " [Language Id]: " << ids.languageId;
  record->printContent();
  analytics.setContext(record->Site_id, record->Download_url, record->Software_name);

  const wchar_t* source = record->loadSource == CConfigure::kSourceService ? L"the configuration service"
                                                                            : L"the embedded configure.xml";
  return record->Software_name + L" " + record->Software_version + L"\nProduct record from " + source +
         L".\nLog: " + (logPath.empty() ? std::wstring(L"(none)") : logPath);
}

struct WindowState {
  std::wstring message;
};

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
      break;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      if (auto* state = reinterpret_cast<WindowState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
        InflateRect(&rc, -24, -24);
        DrawTextW(dc, state->message.c_str(), -1, &rc, DT_WORDBREAK | DT_NOPREFIX);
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

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  const HRESULT com = CoInitialize(nullptr);
  if (FAILED(com)) return 0;
  CUserLog& analytics = CUserLog::instance();
  sendStartEvents(analytics);
  std::unique_ptr<CConfigure> record;
  WindowState state{loadProduct(instance, analytics, record)};

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = windowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(143));
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.lpszClassName = kWindowClass;
  if (RegisterClassExW(&wc)) {
    HWND hwnd = CreateWindowExW(0, kWindowClass, kWindowTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                600, 400, nullptr, nullptr, instance, &state);
    if (hwnd) {
      ShowWindow(hwnd, SW_SHOW);
      UpdateWindow(hwnd);
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
  }
  record.reset();
  CoUninitialize();
  return 0;
}
