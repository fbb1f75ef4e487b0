/*
 * Gets the control tree onto the screen in one of two ways, chosen by the host's layered
 * attribute. Ordinary windows invalidate rectangles and paint on WM_PAINT into a back buffer the
 * size of the client area, clipped to the update rectangle and copied out with BitBlt. Layered
 * windows fold every invalidation into one posted kLayeredRepaint, then render the whole window
 * into a fresh DIB and hand it to UpdateLayeredWindow. Both paths go through render, which runs
 * any pending layout first.
 */
#include "win/HostPainting.h"

#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>

#include "win/Control.h"
#include "win/ControlHost.h"
#include "win/WindowMessages.h"

namespace qvui {

void HostPainting::invalidate(const RECT& rc) {
  const HWND hwnd = host_.hwnd();
  if (!hwnd) return;
  if (host_.attributes().layered) {
    // Any number of invalidations before the posted message arrives cost one full redraw;
    // updateLayered clears the flag.
    if (!layeredPending_) {
      layeredPending_ = true;
      PostMessageW(hwnd, kLayeredRepaint, 0, 0);
    }
    return;
  }
  // FALSE skips the background erase, since render fills the area itself.
  InvalidateRect(hwnd, &rc, FALSE);
}

void HostPainting::render(HDC dc, const RECT& area, bool opaque) {
  // Layout first, so controls paint at their current positions.
  host_.layoutIfPending();
  Gdiplus::Graphics g(dc);
  if (opaque) {
    Gdiplus::Color back(255, 255, 255, 255);
    // White, or the system window colour under high contrast.
    if (host_.highContrast()) back.SetFromCOLORREF(host_.colours().window);
    Gdiplus::SolidBrush white(back);
    g.FillRectangle(&white, static_cast<INT>(area.left), static_cast<INT>(area.top),
                    static_cast<INT>(area.right - area.left), static_cast<INT>(area.bottom - area.top));
  }
  g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  PaintContext pc;
  pc.dc = dc;
  pc.graphics = &g;
  pc.host = &host_;
  pc.clip = area;
  Control* root = host_.root();
  // A hidden root paints nothing, leaving only the background.
  if (root && root->isVisible()) root->paint(pc);
}

void HostPainting::paintWindow() {
  const HWND hwnd = host_.hwnd();
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  // Recreated only when the client size changes, so repeated paints reuse one bitmap.
  if (backBuffer_.width() != client.right || backBuffer_.height() != client.bottom)
    backBuffer_.create(client.right, client.bottom);
  if (backBuffer_.bitmap()) {
    MemoryDc mem;
    SelectObjectScope sel(mem.get(), backBuffer_.bitmap());
    // Pixels outside the update rectangle keep what the previous paint left there; only the update
    // rectangle is copied out.
    IntersectClipRect(mem.get(), ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom);
    render(mem.get(), ps.rcPaint, true);
    BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left, ps.rcPaint.bottom - ps.rcPaint.top,
           mem.get(), ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
  }
  EndPaint(hwnd, &ps);
}

void HostPainting::updateLayered() {
  layeredPending_ = false;
  const HWND hwnd = host_.hwnd();
  RECT wr;
  GetWindowRect(hwnd, &wr);
  // The whole window rectangle, since a layered window's surface covers its frame too.
  const int w = wr.right - wr.left, h = wr.bottom - wr.top;
  Dib dib;
  if (!dib.create(w, h)) return;
  MemoryDc mem;
  SelectObjectScope sel(mem.get(), dib.bitmap());
  // opaque false: no background fill, so the controls' per-pixel alpha reaches the screen.
  render(mem.get(), {0, 0, w, h}, false);
  POINT src{0, 0}, dst{wr.left, wr.top};
  SIZE size{w, h};
  // AC_SRC_ALPHA with constant alpha 255 blends by the bitmap's per-pixel alpha alone, which
  // UpdateLayeredWindow takes as premultiplied.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  WindowDc screen(nullptr);
  UpdateLayeredWindow(hwnd, screen.get(), &dst, &size, mem.get(), &src, 0, &blend, ULW_ALPHA);
}

bool HostPainting::handleMessage(UINT msg, LRESULT& result) {
  const bool layered = host_.attributes().layered;
  switch (msg) {
    case WM_PAINT:
      if (layered) {
        // A layered window is drawn only through UpdateLayeredWindow; validating stops WM_PAINT
        // from repeating.
        ValidateRect(host_.hwnd(), nullptr);
        updateLayered();
      } else {
        paintWindow();
      }
      return true;
    case kLayeredRepaint:
      if (layered) updateLayered();
      return true;
    case WM_ERASEBKGND:
      // Reported as erased, so no erase flickers before the buffered paint.
      result = 1;
      return true;
    default:
      return false;
  }
}

void HostPainting::drawFocusMark(PaintContext& pc, const RECT& rc) const {
  if (!pc.graphics || rc.right <= rc.left || rc.bottom <= rc.top) return;
  // Drawn with GDI+ so that per-pixel transparent windows keep their alpha.
  // Whole pixel positions: the lines fall on the rectangle's outer pixels.
  const INT x = rc.left, y = rc.top, w = rc.right - rc.left - 1, h = rc.bottom - rc.top - 1;
  const Gdiplus::SmoothingMode mode = pc.graphics->GetSmoothingMode();
  // Without antialiasing, one-pixel lines stay sharp instead of spreading over two pixels; the
  // caller's mode is restored at the end.
  pc.graphics->SetSmoothingMode(Gdiplus::SmoothingModeNone);
  if (host_.highContrast()) {
    // Solid, two pixels at 100 %, inside the rectangle.
    Gdiplus::Color c;
    c.SetFromCOLORREF(host_.colours().highlight);
    Gdiplus::SolidBrush brush(c);
    // The thickness is the scaled 2 pixels, at least 2, but never more than half the shorter side;
    // e.g. a rectangle 3 pixels tall gets t = 3 / 2 = 1.
    const INT t = std::min<INT>(std::max(2, host_.scaled(2)), std::min(w + 1, h + 1) / 2);
    pc.graphics->FillRectangle(&brush, x, y, w + 1, t);
    pc.graphics->FillRectangle(&brush, x, y + h + 1 - t, w + 1, t);
    pc.graphics->FillRectangle(&brush, x, y, t, h + 1);
    pc.graphics->FillRectangle(&brush, x + w + 1 - t, y, t, h + 1);
  } else {
    // White under black dots: visible on any background, light or dark.
    Gdiplus::Pen under(Gdiplus::Color(255, 255, 255, 255), 1.0f);
    Gdiplus::Pen dots(Gdiplus::Color(255, 0, 0, 0), 1.0f);
    dots.SetDashStyle(Gdiplus::DashStyleDot);
    pc.graphics->DrawRectangle(&under, x, y, w, h);
    pc.graphics->DrawRectangle(&dots, x, y, w, h);
  }
  pc.graphics->SetSmoothingMode(mode);
}

}  // namespace qvui
