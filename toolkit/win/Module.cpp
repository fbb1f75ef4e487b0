/*
 * Holds process-wide Windows state: an instance handle that window code reads, GDI+ started and
 * shut down with one object's lifetime, and DPI setup and lookup that find newer system functions
 * at run time and fall back to older ones.
 */
#include "win/Module.h"

#include <objidl.h>
#include <gdiplus.h>

namespace qvui {
namespace {

HINSTANCE g_instance = nullptr;

// Resolves a function only from a module already loaded; it returns null when the module or the
// export is missing, so callers can fall back.
template <typename Fn>
Fn lookup(const wchar_t* module, const char* name) {
  HMODULE m = GetModuleHandleW(module);
  if (!m) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

}  // namespace

void setInstance(HINSTANCE instance) { g_instance = instance; }

// Until setInstance is called, this falls back to the executable's own handle.
HINSTANCE instance() { return g_instance ? g_instance : GetModuleHandleW(nullptr); }

GdiplusSession::GdiplusSession() {
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  ok_ = Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
  token_ = token;
}

GdiplusSession::~GdiplusSession() {
  // Shuts down only when startup succeeded, since only then is the token valid.
  if (ok_) Gdiplus::GdiplusShutdown(token_);
}

void enableDpiAwareness() {
  using SetContextFn = BOOL(WINAPI*)(HANDLE);
  if (auto set = lookup<SetContextFn>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
    if (set(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4)))) return;
  }
  if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
    using SetAwarenessFn = HRESULT(WINAPI*)(int);
    auto set = reinterpret_cast<SetAwarenessFn>(reinterpret_cast<void*>(GetProcAddress(shcore, "SetProcessDpiAwareness")));
    const bool done = set && SUCCEEDED(set(2));  // PROCESS_PER_MONITOR_DPI_AWARE
    // shcore stays loaded: the setting lives in the process, and user32 uses it anyway.
    if (done) return;
  }
  SetProcessDPIAware();
}

int dpiForWindow(HWND hwnd) {
  using GetDpiFn = UINT(WINAPI*)(HWND);
  if (auto get = lookup<GetDpiFn>(L"user32.dll", "GetDpiForWindow")) {
    // A null window skips the call and falls through to the screen's DPI.
    const UINT dpi = hwnd ? get(hwnd) : 0;
    if (dpi) return static_cast<int>(dpi);
  }
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

}  // namespace qvui
