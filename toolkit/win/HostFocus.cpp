/*
 * Tracks the focused control of a host's tree and moves it. setFocus sends KillFocus to the old
 * control before SetFocus to the new one, repaints both and raises the accessibility focus event.
 * moveFocus walks the Tab stops gathered in the tree's forEach order, wrapping at both ends. Key
 * messages go only to a focused, enabled control.
 */
#include "win/HostFocus.h"

#include <algorithm>

#include "win/Control.h"
#include "win/ControlHost.h"

namespace qvui {

void HostFocus::setFocus(Control* c) {
  // Setting the same control again only resends SetFocus: no KillFocus, repaint or accessibility
  // event.
  if (c == focus_) {
    if (c) {
      ControlEvent ev{ControlEvent::Type::SetFocus};
      c->event(ev);  // lets an edit field take the keyboard again
    }
    return;
  }
  Control* old = focus_;
  // focus_ changes first, so focused() already returns the new control while the old one handles
  // KillFocus.
  focus_ = c;
  if (old) {
    ControlEvent ev{ControlEvent::Type::KillFocus};
    old->event(ev);
    old->invalidate();
  }
  if (focus_) {
    const HWND hwnd = host_.hwnd();
    // The window itself must hold the Win32 focus for key messages to reach handleMessage.
    if (hwnd && GetFocus() != hwnd) SetFocus(hwnd);
    ControlEvent ev{ControlEvent::Type::SetFocus};
    focus_->event(ev);
    focus_->invalidate();
    host_.accessibleEvent(EVENT_OBJECT_FOCUS, focus_);
  }
}

std::vector<Control*> HostFocus::order() const {
  std::vector<Control*> stops;
  if (Control* root = host_.root())
    root->forEach([&](Control& c) {
      if (c.takesFocus() && c.isEnabled() && c.isShown()) stops.push_back(&c);
    });
  return stops;
}

void HostFocus::refocused() {
  focus_->invalidate();
  host_.accessibleEvent(EVENT_OBJECT_FOCUS, focus_);
}

bool HostFocus::moveFocus(bool forward) {
  const std::vector<Control*> stops = order();
  if (stops.empty()) return false;
  // Keyboard movement shows the focus mark; a click hides it again.
  cues_ = true;
  auto it = std::find(stops.begin(), stops.end(), focus_);
  // A control with several stops (a text with links) moves within itself first.
  if (it != stops.end() && focus_->moveInnerFocus(forward)) {
    refocused();
    return true;
  }
  std::size_t next;
  if (it == stops.end()) {
    // With no current stop, forward starts at the first stop and backward at the last.
    next = forward ? 0 : stops.size() - 1;
  } else {
    const std::size_t i = static_cast<std::size_t>(it - stops.begin());
    // Wraps both ways; e.g. with 3 stops, backward from index 0 gives (0 + 3 - 1) % 3 = 2.
    next = forward ? (i + 1) % stops.size() : (i + stops.size() - 1) % stops.size();
  }
  stops[next]->enterFocus(forward);
  if (stops[next] == focus_) {
    // The only stop: it starts over at its first (or last) inner stop.
    refocused();
    return true;
  }
  setFocus(stops[next]);
  return true;
}

bool HostFocus::handleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_KEYDOWN && msg != WM_CHAR) return false;
  if (!focus_ || !focus_->isEnabled()) return false;
  ControlEvent ev{msg == WM_KEYDOWN ? ControlEvent::Type::KeyDown : ControlEvent::Type::Char};
  ev.key = wParam;
  // Bit 30 of lParam is the previous key state, so held-key repeats arrive with repeat set.
  ev.repeat = (lParam & (1 << 30)) != 0;
  focus_->event(ev);
  return true;
}

}  // namespace qvui
