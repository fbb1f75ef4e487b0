// Process-wide pieces of the toolkit: the instance handle windows are registered with,
// the GDI+ session, DPI awareness.
#pragma once

#include <windows.h>

#include <cstdint>

namespace qvui {

void setInstance(HINSTANCE instance);
HINSTANCE instance();

// Starts GDI+ for the life of the object. One per program, before the first window.
class GdiplusSession {
 public:
  GdiplusSession();
  ~GdiplusSession();
  GdiplusSession(const GdiplusSession&) = delete;
  GdiplusSession& operator=(const GdiplusSession&) = delete;
  bool ok() const { return ok_; }

 private:
  std::uintptr_t token_ = 0;
  bool ok_ = false;
};

// Asks for per-monitor DPI awareness where the system offers it (Windows 8.1 and later);
// Windows 7 gets system DPI awareness. Must run before the first window is created.
void enableDpiAwareness();

// DPI of the monitor the window is on (96 when unknown).
int dpiForWindow(HWND hwnd);

}  // namespace qvui
