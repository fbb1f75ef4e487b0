#include "win/ControlHost.h"

#include "win/Container.h"
#include "win/Control.h"

namespace qvui {

ControlHost::ControlHost(NotifyTarget* target) : target_(target) {}

ControlHost::~ControlHost() {
  accessibility_.disconnect();
  // Controls tell the host when they go; the host is going first.
  if (root_) root_->forEach([](Control& c) { c.attach(nullptr, c.parent()); });
  root_.reset();
}

void ControlHost::attachWindow(HWND hwnd) {
  // A screen reader may keep the object; from now on it answers that the window is gone.
  if (!hwnd) accessibility_.disconnect();
  hwnd_ = hwnd;
  if (root_) root_->attach(this, nullptr);
}

void ControlHost::setDpi(int dpi) {
  if (dpi <= 0 || dpi == dpi_) return;
  dpi_ = dpi;
  fonts_.setDpi(dpi);
  needLayout();
}

void ControlHost::setMirrored(bool mirrored) {
  if (mirrored == mirrored_) return;
  mirrored_ = mirrored;
  needLayout();
  // Laid out now rather than at the next paint: edit fields are windows of their own and
  // must not stand on the old side meanwhile.
  if (hwnd_) {
    layoutNow();
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  }
}

RECT ControlHost::mirrorInside(const RECT& outer, const RECT& r) const {
  if (!mirrored_) return r;
  return {outer.left + outer.right - r.right, r.top, outer.left + outer.right - r.left, r.bottom};
}

Rect4 ControlHost::sides(const Rect4& m) const {
  if (!mirrored_) return m;
  return {m.right, m.top, m.left, m.bottom};
}

void ControlHost::setRoot(std::unique_ptr<Control> root) {
  mouse_.forget(nullptr);
  focus_.forget(nullptr);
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

void ControlHost::invalidateAll() {
  if (!hwnd_) return;
  RECT rc;
  GetClientRect(hwnd_, &rc);
  invalidate(rc);
}

void ControlHost::finishAnimations() {
  if (root_) root_->forEach([](Control& c) { c.finishAnimation(); });
}

void ControlHost::notify(Control* sender, const wchar_t* type, WPARAM wParam, LPARAM lParam) {
  if (!target_) return;
  Notification n{type, sender, wParam, lParam};
  target_->Notify(n);
}

Control* ControlHost::controlAt(POINT pt) const { return root_ ? root_->hitTest(pt) : nullptr; }

bool ControlHost::isCaptionPoint(POINT pt) const {
  RECT client;
  GetClientRect(hwnd_, &client);
  const Rect4 cap = sides(attrs_.caption);
  const RECT area{client.left + scaled(cap.left), client.top + scaled(cap.top), client.right - scaled(cap.right),
                  client.top + scaled(cap.bottom)};
  if (!PtInRect(&area, pt)) return false;
  Control* c = controlAt(pt);
  return !c || !c->isEnabled() ? true : !c->takesMouse();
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

void ControlHost::controlGone(Control* c) {
  mouse_.forget(c);
  focus_.forget(c);
  timers_.forget(c);
  for (auto it = children_.begin(); it != children_.end();) {
    if (it->second == c) it = children_.erase(it);
    else ++it;
  }
}

bool ControlHost::handleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  switch (msg) {
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) {
        layoutNow();
        invalidateAll();
      }
      return false;
    case WM_COMMAND:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
      // Messages of a control's child window (an edit field) about itself.
      auto it = children_.find(reinterpret_cast<HWND>(lParam));
      return it != children_.end() && it->second->childMessage(msg, wParam, lParam, result);
    }
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
    case WM_THEMECHANGED:
      refreshColours();
      return false;
    default:
      // Each message belongs to one part at most; a part may let it go on to the window.
      return painting_.handleMessage(msg, result) || mouse_.handleMessage(msg, wParam, lParam, result) ||
             focus_.handleMessage(msg, wParam, lParam) || timers_.handleMessage(msg, wParam) ||
             accessibility_.handleMessage(msg, wParam, lParam, result);
  }
}

}  // namespace qvui
