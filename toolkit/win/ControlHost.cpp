#include "win/ControlHost.h"

#include <objidl.h>
#include <gdiplus.h>
#include <windowsx.h>

#include <algorithm>
#include <vector>

#include "win/Accessible.h"
#include "win/Container.h"
#include "win/Control.h"
#include "win/WindowMessages.h"

namespace qvui {

ControlHost::ControlHost(NotifyTarget* target) : target_(target) {}

ControlHost::~ControlHost() {
  if (accessible_) accessible_->disconnect();
  // Controls tell the host when they go; the host is going first.
  if (root_) root_->forEach([](Control& c) { c.attach(nullptr, c.parent()); });
  root_.reset();
}

void ControlHost::attachWindow(HWND hwnd) {
  if (!hwnd && accessible_) {
    // A screen reader may keep the object; from now on it answers that the window is gone.
    accessible_->disconnect();
    accessible_.Reset();
  }
  hwnd_ = hwnd;
  if (root_) root_->attach(this, nullptr);
}

void ControlHost::setDpi(int dpi) {
  if (dpi <= 0 || dpi == dpi_) return;
  dpi_ = dpi;
  fonts_.setDpi(dpi);
  needLayout();
}

void ControlHost::setRoot(std::unique_ptr<Control> root) {
  hover_ = capture_ = focus_ = nullptr;
  root_ = std::move(root);
  if (root_) root_->attach(this, nullptr);
  needLayout();
}

Control* ControlHost::find(std::wstring_view name) const { return root_ ? root_->findByName(name) : nullptr; }

void ControlHost::needLayout() {
  layoutPending_ = true;
  invalidateAll();
}

void ControlHost::layoutNow() {
  layoutPending_ = false;
  if (!root_ || !hwnd_) return;
  RECT rc;
  GetClientRect(hwnd_, &rc);
  root_->setPos(rc);
  // Child windows (edit fields) follow their controls.
  root_->forEach([](Control& c) { c.syncChildWindow(); });
}

void ControlHost::invalidate(const RECT& rc) {
  if (!hwnd_) return;
  if (attrs_.layered) {
    if (!layeredPending_) {
      layeredPending_ = true;
      PostMessageW(hwnd_, kLayeredRepaint, 0, 0);
    }
    return;
  }
  InvalidateRect(hwnd_, &rc, FALSE);
}

void ControlHost::invalidateAll() {
  if (!hwnd_) return;
  RECT rc;
  GetClientRect(hwnd_, &rc);
  invalidate(rc);
}

void ControlHost::render(HDC dc, const RECT& area, bool opaque) {
  if (layoutPending_) layoutNow();
  Gdiplus::Graphics g(dc);
  if (opaque) {
    Gdiplus::Color back(255, 255, 255, 255);
    if (highContrast()) back.SetFromCOLORREF(colours_.window);
    Gdiplus::SolidBrush white(back);
    g.FillRectangle(&white, static_cast<INT>(area.left), static_cast<INT>(area.top),
                    static_cast<INT>(area.right - area.left), static_cast<INT>(area.bottom - area.top));
  }
  g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  PaintContext pc;
  pc.dc = dc;
  pc.graphics = &g;
  pc.host = this;
  pc.clip = area;
  if (root_ && root_->isVisible()) root_->paint(pc);
}

void ControlHost::finishAnimations() {
  if (!root_) return;
  root_->forEach([](Control& c) {
    if (auto* tab = dynamic_cast<TabLayout*>(&c)) tab->finishAnimation();
  });
}

void ControlHost::paintWindow() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  RECT client;
  GetClientRect(hwnd_, &client);
  if (backBuffer_.width() != client.right || backBuffer_.height() != client.bottom)
    backBuffer_.create(client.right, client.bottom);
  if (backBuffer_.bitmap()) {
    MemoryDc mem;
    SelectObjectScope sel(mem.get(), backBuffer_.bitmap());
    IntersectClipRect(mem.get(), ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom);
    render(mem.get(), ps.rcPaint, true);
    BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left, ps.rcPaint.bottom - ps.rcPaint.top,
           mem.get(), ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
  }
  EndPaint(hwnd_, &ps);
}

void ControlHost::updateLayered() {
  layeredPending_ = false;
  RECT wr;
  GetWindowRect(hwnd_, &wr);
  const int w = wr.right - wr.left, h = wr.bottom - wr.top;
  Dib dib;
  if (!dib.create(w, h)) return;
  MemoryDc mem;
  SelectObjectScope sel(mem.get(), dib.bitmap());
  render(mem.get(), {0, 0, w, h}, false);
  POINT src{0, 0}, dst{wr.left, wr.top};
  SIZE size{w, h};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  WindowDc screen(nullptr);
  UpdateLayeredWindow(hwnd_, screen.get(), &dst, &size, mem.get(), &src, 0, &blend, ULW_ALPHA);
}

void ControlHost::notify(Control* sender, const wchar_t* type, WPARAM wParam, LPARAM lParam) {
  if (!target_) return;
  Notification n{type, sender, wParam, lParam};
  target_->Notify(n);
}

Control* ControlHost::controlAt(POINT pt) const {
  Control* c = root_ ? root_->hitTest(pt) : nullptr;
  return c;
}

bool ControlHost::isCaptionPoint(POINT pt) const {
  RECT client;
  GetClientRect(hwnd_, &client);
  const Rect4& cap = attrs_.caption;
  const RECT area{client.left + scaled(cap.left), client.top + scaled(cap.top), client.right - scaled(cap.right),
                  client.top + scaled(cap.bottom)};
  if (!PtInRect(&area, pt)) return false;
  Control* c = controlAt(pt);
  return !c || !c->isEnabled() ? true : !c->takesMouse();
}

void ControlHost::setHover(Control* c, POINT pt) {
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
  if (hover_ && !hover_->tooltip().empty()) tooltip_.show(hwnd_, hover_->pos(), hover_->tooltip());
  else tooltip_.hide();
}

void ControlHost::mouseMove(POINT pt) {
  if (!tracking_) {
    TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, hwnd_, 0};
    tracking_ = TrackMouseEvent(&tme) != FALSE;
  }
  if (capture_) {
    ControlEvent ev{ControlEvent::Type::MouseMove, pt};
    capture_->event(ev);
    return;
  }
  Control* c = controlAt(pt);
  if (c && !c->isEnabled()) c = nullptr;
  setHover(c, pt);
  if (hover_) {
    ControlEvent ev{ControlEvent::Type::MouseMove, pt};
    hover_->event(ev);
  }
}

void ControlHost::setFocus(Control* c) {
  if (c == focus_) {
    if (c) {
      ControlEvent ev{ControlEvent::Type::SetFocus};
      c->event(ev);  // lets an edit field take the keyboard again
    }
    return;
  }
  Control* old = focus_;
  focus_ = c;
  if (old) {
    ControlEvent ev{ControlEvent::Type::KillFocus};
    old->event(ev);
    old->invalidate();
  }
  if (focus_) {
    if (hwnd_ && GetFocus() != hwnd_) SetFocus(hwnd_);
    ControlEvent ev{ControlEvent::Type::SetFocus};
    focus_->event(ev);
    focus_->invalidate();
    accessibleEvent(EVENT_OBJECT_FOCUS, focus_);
  }
}

std::vector<Control*> ControlHost::focusOrder() const {
  std::vector<Control*> order;
  if (root_)
    root_->forEach([&](Control& c) {
      if (c.takesFocus() && c.isEnabled() && c.isShown()) order.push_back(&c);
    });
  return order;
}

bool ControlHost::moveFocus(bool forward) {
  const std::vector<Control*> order = focusOrder();
  if (order.empty()) return false;
  focusCues_ = true;
  auto it = std::find(order.begin(), order.end(), focus_);
  // A control with several stops (a text with links) moves within itself first.
  if (it != order.end() && focus_->moveInnerFocus(forward)) {
    focus_->invalidate();
    accessibleEvent(EVENT_OBJECT_FOCUS, focus_);
    return true;
  }
  std::size_t next;
  if (it == order.end()) {
    next = forward ? 0 : order.size() - 1;
  } else {
    const std::size_t i = static_cast<std::size_t>(it - order.begin());
    next = forward ? (i + 1) % order.size() : (i + order.size() - 1) % order.size();
  }
  order[next]->enterFocus(forward);
  if (order[next] == focus_) {
    // The only stop: it starts over at its first (or last) inner stop.
    focus_->invalidate();
    accessibleEvent(EVENT_OBJECT_FOCUS, focus_);
    return true;
  }
  setFocus(order[next]);
  return true;
}

void ControlHost::setColoursOverride(std::optional<SystemColours> colours) {
  if (colours) setColoursSource([c = *colours] { return c; });
  else setColoursSource(nullptr);
}

void ControlHost::setColoursSource(std::function<SystemColours()> source) {
  coloursSource_ = std::move(source);
  refreshColours();
}

void ControlHost::refreshColours() {
  colours_ = coloursSource_ ? coloursSource_() : SystemColours::fromSystem();
  if (root_) root_->forEach([](Control& c) { c.coloursChanged(); });
  invalidateAll();
  if (hwnd_) RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void ControlHost::drawFocusMark(PaintContext& pc, const RECT& rc) const {
  if (!pc.graphics || rc.right <= rc.left || rc.bottom <= rc.top) return;
  // Drawn with GDI+ so that per-pixel transparent windows keep their alpha.
  // Whole pixel positions: the lines fall on the rectangle's outer pixels.
  const INT x = rc.left, y = rc.top, w = rc.right - rc.left - 1, h = rc.bottom - rc.top - 1;
  const Gdiplus::SmoothingMode mode = pc.graphics->GetSmoothingMode();
  pc.graphics->SetSmoothingMode(Gdiplus::SmoothingModeNone);
  if (highContrast()) {
    // Solid, two pixels at 100 %, inside the rectangle.
    Gdiplus::Color c;
    c.SetFromCOLORREF(colours_.highlight);
    Gdiplus::SolidBrush brush(c);
    const INT t = std::min<INT>(std::max(2, scaled(2)), std::min(w + 1, h + 1) / 2);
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

long ControlHost::accessibleId(const Control* c) const { return c ? accessibleChildId(*this, *c) : 0; }

void ControlHost::accessibleEvent(DWORD event, const Control* c) const {
  if (!hwnd_ || !IsWinEventHookInstalled(event)) return;
  const long id = c ? accessibleId(c) : CHILDID_SELF;
  if (c && !id) return;
  NotifyWinEvent(event, hwnd_, OBJID_CLIENT, id);
}

void ControlHost::accessibleNameChanged(const Control* c) const {
  if (!hwnd_ || !c || !IsWinEventHookInstalled(EVENT_OBJECT_NAMECHANGE)) return;
  accessibleEvent(EVENT_OBJECT_NAMECHANGE, c);
  if (c->name().empty() || !root_) return;
  root_->forEach([&](Control& labelled) {
    if (labelled.labelledBy() == c->name()) accessibleEvent(EVENT_OBJECT_NAMECHANGE, &labelled);
  });
}

LRESULT ControlHost::getObject(WPARAM wParam, LPARAM lParam) {
  if (static_cast<LONG>(lParam) != static_cast<LONG>(OBJID_CLIENT) || !hwnd_) return 0;
  if (!accessible_) accessible_.Attach(new AccessibleWindow(this));
  return accessibleObjectResult(accessible_.Get(), wParam);
}

bool ControlHost::setTimer(Control* c, UINT id, UINT ms) {
  if (!hwnd_) return false;
  for (auto& [timer, owner] : timers_) {
    if (owner.first == c && owner.second == id) return SetTimer(hwnd_, timer, ms, nullptr) != 0;
  }
  const UINT_PTR timer = nextTimer_++;
  timers_[timer] = {c, id};
  return SetTimer(hwnd_, timer, ms, nullptr) != 0;
}

void ControlHost::killTimer(Control* c, UINT id) {
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->second.first == c && it->second.second == id) {
      if (hwnd_) KillTimer(hwnd_, it->first);
      timers_.erase(it);
      return;
    }
  }
}

void ControlHost::controlGone(Control* c) {
  if (hover_ == c) hover_ = nullptr;
  if (capture_ == c) capture_ = nullptr;
  if (focus_ == c) focus_ = nullptr;
  for (auto it = children_.begin(); it != children_.end();) {
    if (it->second == c) it = children_.erase(it);
    else ++it;
  }
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->second.first == c) {
      if (hwnd_) KillTimer(hwnd_, it->first);
      it = timers_.erase(it);
    } else {
      ++it;
    }
  }
}

bool ControlHost::handleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (msg) {
    case WM_PAINT:
      if (attrs_.layered) {
        ValidateRect(hwnd_, nullptr);
        updateLayered();
      } else {
        paintWindow();
      }
      return true;
    case kLayeredRepaint:
      if (attrs_.layered) updateLayered();
      return true;
    case WM_ERASEBKGND:
      result = 1;
      return true;
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) {
        layoutNow();
        invalidateAll();
      }
      return false;
    case WM_TIMER: {
      auto it = timers_.find(wParam);
      if (it == timers_.end()) return false;
      ControlEvent ev{ControlEvent::Type::Timer};
      ev.key = it->second.second;
      it->second.first->event(ev);
      return true;
    }
    case WM_MOUSEMOVE:
      mouseMove(pt);
      return true;
    case WM_MOUSELEAVE:
      tracking_ = false;
      if (!capture_) setHover(nullptr, pt);
      return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      focusCues_ = false;
      Control* c = controlAt(pt);
      if (!c || !c->isEnabled()) return true;
      capture_ = c;
      SetCapture(hwnd_);
      if (c->takesFocus()) setFocus(c);
      ControlEvent ev{ControlEvent::Type::ButtonDown, pt};
      c->event(ev);
      return true;
    }
    case WM_LBUTTONUP: {
      Control* c = capture_;
      capture_ = nullptr;
      if (GetCapture() == hwnd_) ReleaseCapture();
      const HWND self = hwnd_;
      if (c) {
        ControlEvent ev{ControlEvent::Type::ButtonUp, pt};
        c->event(ev);  // a click handler may close the window
      }
      if (IsWindow(self) && hwnd_ == self) mouseMove(pt);
      return true;
    }
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(lParam) != hwnd_ && capture_) {
        ControlEvent ev{ControlEvent::Type::MouseLeave, pt};
        Control* c = capture_;
        capture_ = nullptr;
        c->event(ev);
      }
      return false;
    case WM_MOUSEWHEEL: {
      POINT client = pt;
      ScreenToClient(hwnd_, &client);
      const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
      for (Control* c = root_ ? root_->hitTest(client) : nullptr; c; c = c->parent()) {
        if (c->wheel(delta)) return true;
      }
      return true;
    }
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT && hover_) {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(hwnd_, &p);
        SetCursor(LoadCursorW(nullptr, hover_->wantsHandCursor(p) ? IDC_HAND : IDC_ARROW));
        result = TRUE;
        return true;
      }
      return false;
    case WM_KEYDOWN:
    case WM_CHAR:
      if (focus_ && focus_->isEnabled()) {
        ControlEvent ev{msg == WM_KEYDOWN ? ControlEvent::Type::KeyDown : ControlEvent::Type::Char};
        ev.key = wParam;
        ev.repeat = (lParam & (1 << 30)) != 0;
        focus_->event(ev);
        return true;
      }
      return false;
    case WM_COMMAND:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
      const HWND child = reinterpret_cast<HWND>(lParam);
      auto it = children_.find(child);
      return it != children_.end() && it->second->childMessage(msg, wParam, lParam, result);
    }
    case WM_KILLFOCUS:
      if (capture_) capture_ = nullptr;
      return false;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
    case WM_THEMECHANGED:
      refreshColours();
      return false;
    case WM_GETOBJECT:
      result = getObject(wParam, lParam);
      return result != 0;
    case kAccessibleAction:
      runAccessibleAction(*this, static_cast<long>(wParam));
      return true;
    default:
      return false;
  }
}

}  // namespace qvui
