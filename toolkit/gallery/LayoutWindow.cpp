#include "LayoutWindow.h"

namespace gallery {

bool LayoutWindow::open(const wchar_t* title, DWORD style, int dpi) {
  SetDpiOverride(dpi);
  if (!Create(nullptr, title, style, 0, 0, 0, 600, 400)) return false;
  ShowWindow(true, false);
  return true;
}

}  // namespace gallery
