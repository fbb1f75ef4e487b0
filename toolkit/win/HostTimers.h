// Timers of a window's controls: each control numbers its own timers; the window's timer
// ids are given out here, and WM_TIMER goes back to the control that set it.
#pragma once

#include <windows.h>

#include <map>
#include <utility>

namespace qvui {

class Control;
class ControlHost;

class HostTimers {
 public:
  explicit HostTimers(ControlHost& host) : host_(host) {}
  HostTimers(const HostTimers&) = delete;
  HostTimers& operator=(const HostTimers&) = delete;

  // Sets (or resets) timer `id` of `c`; false without a window or when the system refuses.
  bool set(Control* c, UINT id, UINT ms);
  void kill(Control* c, UINT id);
  // Kills every timer of `c`.
  void forget(const Control* c);
  // WM_TIMER of a control's timer; true when handled.
  bool handleMessage(UINT msg, WPARAM wParam);

 private:
  ControlHost& host_;
  std::map<UINT_PTR, std::pair<Control*, UINT>> timers_;
  UINT_PTR next_ = 0x5100;
};

}  // namespace qvui
