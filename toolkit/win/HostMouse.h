// The mouse in a window's control tree: the control under the pointer (hover, its tooltip
// and cursor), the control that holds the button down (capture), clicks and the wheel.
#pragma once

#include <windows.h>

#include "win/Tooltip.h"

namespace qvui {

class Control;
class ControlHost;

class HostMouse {
 public:
  explicit HostMouse(ControlHost& host) : host_(host) {}
  HostMouse(const HostMouse&) = delete;
  HostMouse& operator=(const HostMouse&) = delete;

  // Mouse messages; true when handled, with the result in `result`.
  bool handleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // Forgets the control (it is going, or the tree is replaced: nullptr forgets all).
  void forget(const Control* c);

 private:
  void mouseMove(POINT pt);
  void setHover(Control* c, POINT pt);

  ControlHost& host_;
  Control* hover_ = nullptr;
  Control* capture_ = nullptr;
  bool tracking_ = false;
  Tooltip tooltip_;
};

}  // namespace qvui
