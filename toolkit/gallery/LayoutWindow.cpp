#include "LayoutWindow.h"

namespace gallery {

bool LayoutWindow::open(const wchar_t* title, DWORD style, int dpi) {
  SetDpiOverride(dpi);
  // Snapshots draw the controls themselves, so the window need not be on screen; unmapped
  // windows also spare the X server a round trip per resize.
  return Create(nullptr, title, style, 0, 0, 0, 600, 400) != nullptr;
}

}  // namespace gallery
