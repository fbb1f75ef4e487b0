// Installer entry. For now it opens its own skin archive, reads the embedded product record
// and shows which configuration it found.
#include <windows.h>

#include <string>

#include <tinyxml2.h>

#include "archive/ZipArchive.h"

namespace {

constexpr wchar_t kWindowClass[] = L"QUORVELANT_UI_Frame";
constexpr wchar_t kWindowTitle[] = L"Krovlin";
constexpr int kSkinArchiveId = 138;

std::wstring widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// Describes the product record embedded in the skin archive, or why it could not be read.
std::wstring describeEmbeddedConfiguration(HINSTANCE instance) {
  HRSRC info = FindResourceW(instance, MAKEINTRESOURCEW(kSkinArchiveId), L"ZIPRES");
  HGLOBAL loaded = info ? LoadResource(instance, info) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return L"No skin archive resource (ZIPRES 138) in this executable.";

  qvui::ZipArchive archive;
  qvui::ZipResult rc = archive.open(bytes, SizeofResource(instance, info));
  std::string text;
  if (rc == qvui::ZipResult::Ok) rc = archive.read("configure/configure.xml", text);
  if (rc != qvui::ZipResult::Ok)
    return L"Skin archive: configure/configure.xml could not be read (" + widen(qvui::describe(rc)) + L").";

  tinyxml2::XMLDocument doc;
  if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
    return L"configure/configure.xml is not well-formed XML.";

  std::wstring name, version, downloader, site;
  for (auto* e = doc.RootElement() ? doc.RootElement()->FirstChildElement("VerticalLayout") : nullptr; e;
       e = e->NextSiblingElement("VerticalLayout")) {
    for (auto* label = e->FirstChildElement("Label"); label; label = label->NextSiblingElement("Label")) {
      const std::string key = label->Attribute("name") ? label->Attribute("name") : "";
      const std::wstring value = widen(label->Attribute("text") ? label->Attribute("text") : "");
      if (key == "Software_name") name = value;
      else if (key == "Software_version") version = value;
      else if (key == "Downloader_id") downloader = value;
      else if (key == "Site_id") site = value;
    }
  }
  return L"Found configure/configure.xml: " + name + L" " + version + L" (downloader " + downloader +
         L", site " + site + L").";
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
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  WindowState state{describeEmbeddedConfiguration(instance)};

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = windowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(143));
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&wc)) return 0;

  HWND hwnd = CreateWindowExW(0, kWindowClass, kWindowTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                              600, 400, nullptr, nullptr, instance, &state);
  if (!hwnd) return 0;
  ShowWindow(hwnd, SW_SHOW);
  UpdateWindow(hwnd);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
