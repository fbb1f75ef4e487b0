// Drives toolkit windows in tests with real window messages, from inside their loops.
#pragma once

#include <windows.h>

#include "win/Control.h"
#include "win/WindowBase.h"

namespace qvtest {

inline POINT centre(const qvui::Control& c) {
  const RECT& r = c.pos();
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

inline void mouseClick(HWND hwnd, POINT pt) {
  const LPARAM at = MAKELPARAM(pt.x, pt.y);
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, at);
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(hwnd, WM_LBUTTONUP, 0, at);
}

// Handles what is queued for this thread, the way the toolkit's message loop does.
inline void pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    qvui::WindowBase* w = qvui::WindowBase::FromHandle(m.hwnd);
    if (w && w->PreTranslate(m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

}  // namespace qvtest
