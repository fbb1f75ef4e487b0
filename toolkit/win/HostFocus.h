// The keyboard in a window's control tree: which control has the focus, the Tab order
// (controls with several stops move within themselves first), whether the focus mark
// shows (after keyboard use, not after a click) and the keys the focused control gets.
#pragma once

#include <windows.h>

#include <vector>

namespace qvui {

class Control;
class ControlHost;

class HostFocus {
 public:
  explicit HostFocus(ControlHost& host) : host_(host) {}
  HostFocus(const HostFocus&) = delete;
  HostFocus& operator=(const HostFocus&) = delete;

  Control* focused() const { return focus_; }
  void setFocus(Control* c);
  bool moveFocus(bool forward);
  bool cuesVisible() const { return cues_; }
  void hideCues() { cues_ = false; }
  std::vector<Control*> order() const;

  // WM_KEYDOWN and WM_CHAR for the focused control; true when handled.
  bool handleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  // Forgets the control (it is going, or the tree is replaced: nullptr forgets all).
  void forget(const Control* c) {
    if (!c || focus_ == c) focus_ = nullptr;
  }

 private:
  // The focused control shows where its focus now is (an inner stop moved).
  void refocused();

  ControlHost& host_;
  Control* focus_ = nullptr;
  bool cues_ = false;
};

}  // namespace qvui
