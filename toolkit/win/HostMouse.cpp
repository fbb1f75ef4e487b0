/*
 * Routes a window's mouse messages to controls of its tree. The hovered control gets enter, leave
 * and move events and decides the tooltip and cursor. A button press captures the control under
 * the pointer, which then gets every move and the release until the button comes up or the capture
 * is lost. Controls that go away must be passed to forget so that hover_ and capture_ never point
 * at them.
 */
#include "win/HostMouse.h"

#include <windowsx.h>

#include "win/Container.h"
#include "win/Control.h"
#include "win/ControlHost.h"

namespace qvui {

void HostMouse::forget(const Control* c) {
  if (!c || hover_ == c) hover_ = nullptr;
  if (!c || capture_ == c) capture_ = nullptr;
}

void HostMouse::setHover(Control* c, POINT pt) {
  // Same control: no events, and the tooltip stays as it is.
  if (c == hover_) return;
  if (hover_) {
    ControlEvent leave{ControlEvent::Type::MouseLeave, pt};
    hover_->event(leave);
  }
  hover_ = c;
  if (hover_) {
    ControlEvent enter{ControlEvent::Type::MouseEnter, pt};
    hover_->event(enter);
  }
  if (hover_ && !hover_->tooltip().empty()) tooltip_.show(host_.hwnd(), hover_->pos(), hover_->tooltip());
  else tooltip_.hide();
}

void HostMouse::mouseMove(POINT pt) {
  // Leave tracking is armed once per entry; WM_MOUSELEAVE clears tracking_ so that the next move
  // arms it again.
  if (!tracking_) {
    TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, host_.hwnd(), 0};
    tracking_ = TrackMouseEvent(&tme) != FALSE;
  }
  // While a control holds the capture, moves go to it alone and hover does not change.
  if (capture_) {
    ControlEvent ev{ControlEvent::Type::MouseMove, pt};
    capture_->event(ev);
    return;
  }
  Control* c = host_.controlAt(pt);
  // Disabled controls count as empty space: no hover, tooltip or move events.
  if (c && !c->isEnabled()) c = nullptr;
  setHover(c, pt);
  if (hover_) {
    ControlEvent ev{ControlEvent::Type::MouseMove, pt};
    hover_->event(ev);
  }
}

bool HostMouse::handleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  const HWND hwnd = host_.hwnd();
  const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (msg) {
    case WM_MOUSEMOVE:
      mouseMove(pt);
      return true;
    case WM_MOUSELEAVE:
      tracking_ = false;
      if (!capture_) setHover(nullptr, pt);
      return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // A click hides the focus mark before the focus moves to the clicked control.
      host_.hideFocusCues();
      Control* c = host_.controlAt(pt);
      if (!c || !c->isEnabled()) return true;
      capture_ = c;
      // Window capture keeps moves and the release coming even when the pointer leaves the client
      // area.
      SetCapture(hwnd);
      if (c->takesFocus()) host_.setFocus(c);
      ControlEvent ev{ControlEvent::Type::ButtonDown, pt};
      c->event(ev);
      return true;
    }
    case WM_LBUTTONUP: {
      Control* c = capture_;
      // Cleared before ReleaseCapture, so the WM_CAPTURECHANGED it sends finds no capture_ and
      // sends no MouseLeave.
      capture_ = nullptr;
      if (GetCapture() == hwnd) ReleaseCapture();
      if (c) {
        ControlEvent ev{ControlEvent::Type::ButtonUp, pt};
        c->event(ev);  // a click handler may close the window, and the host with it
      }
      // Hover is recomputed for the pointer's spot now that capture is over, but only if the
      // window and host survived the handler.
      if (IsWindow(hwnd) && host_.hwnd() == hwnd) mouseMove(pt);
      return true;
    }
    case WM_CAPTURECHANGED:
      // Capture taken by another window: the captured control gets MouseLeave and loses the
      // capture; false lets default handling run too.
      if (reinterpret_cast<HWND>(lParam) != hwnd && capture_) {
        ControlEvent ev{ControlEvent::Type::MouseLeave, pt};
        Control* c = capture_;
        capture_ = nullptr;
        c->event(ev);
      }
      return false;
    case WM_MOUSEWHEEL: {
      POINT client = pt;
      // Wheel positions arrive in screen coordinates, unlike the other mouse messages here.
      ScreenToClient(hwnd, &client);
      const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
      // Offered to the control under the pointer, then to each parent until one uses it; the
      // message counts as handled either way.
      for (Control* c = host_.controlAt(client); c; c = c->parent()) {
        if (c->wheel(delta)) return true;
      }
      return true;
    }
    case WM_SETCURSOR:
      // Only over the client area with a hovered control; otherwise default cursor handling runs.
      if (LOWORD(lParam) == HTCLIENT && hover_) {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(hwnd, &p);
        SetCursor(LoadCursorW(nullptr, hover_->wantsHandCursor(p) ? IDC_HAND : IDC_ARROW));
        result = TRUE;
        return true;
      }
      return false;
    case WM_KILLFOCUS:
      // Losing the keyboard focus also drops the captured control, without any event to it.
      capture_ = nullptr;
      return false;
    default:
      return false;
  }
}

}  // namespace qvui
