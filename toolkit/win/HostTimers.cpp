/*
 * Maps each control and id pair to a window-wide timer id handed out in increasing order, so
 * controls can reuse small ids without clashing. WM_TIMER looks the window id up and sends the
 * owning control a Timer event carrying its own id. A control must be forgotten before it goes, or
 * a later tick would reach it.
 */
#include "win/HostTimers.h"

#include "win/Control.h"
#include "win/ControlHost.h"

namespace qvui {

bool HostTimers::set(Control* c, UINT id, UINT ms) {
  const HWND hwnd = host_.hwnd();
  if (!hwnd) return false;
  // An existing pair reuses its window id; SetTimer on that id replaces the interval.
  for (auto& [timer, owner] : timers_) {
    if (owner.first == c && owner.second == id) return SetTimer(hwnd, timer, ms, nullptr) != 0;
  }
  const UINT_PTR timer = next_++;
  timers_[timer] = {c, id};
  return SetTimer(hwnd, timer, ms, nullptr) != 0;
}

void HostTimers::kill(Control* c, UINT id) {
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->second.first == c && it->second.second == id) {
      if (host_.hwnd()) KillTimer(host_.hwnd(), it->first);
      timers_.erase(it);
      return;
    }
  }
}

void HostTimers::forget(const Control* c) {
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->second.first == c) {
      if (host_.hwnd()) KillTimer(host_.hwnd(), it->first);
      it = timers_.erase(it);
    } else {
      ++it;
    }
  }
}

bool HostTimers::handleMessage(UINT msg, WPARAM wParam) {
  if (msg != WM_TIMER) return false;
  auto it = timers_.find(wParam);
  if (it == timers_.end()) return false;
  ControlEvent ev{ControlEvent::Type::Timer};
  ev.key = it->second.second;
  it->second.first->event(ev);
  return true;
}

}  // namespace qvui
