// A window's side of screen readers: the accessible object of its client area (made at
// the first request, cut off from the controls when the window goes, since a screen
// reader may hold it longer), the events that tell readers something changed, and the
// default actions they ask for, carried out from the window's own loop.
#pragma once

#include <windows.h>
#include <wrl/client.h>

namespace qvui {

class AccessibleWindow;
class Control;
class ControlHost;

class HostAccessibility {
 public:
  explicit HostAccessibility(ControlHost& host);
  ~HostAccessibility();
  HostAccessibility(const HostAccessibility&) = delete;
  HostAccessibility& operator=(const HostAccessibility&) = delete;

  // The child id of a control, 0 when it is not exposed.
  long childId(const Control* c) const;
  void event(DWORD event, const Control* c) const;
  // The text of `c` changed: its name, and the names of the controls it labels.
  void nameChanged(const Control* c) const;
  // From now on the object answers that the window is gone.
  void disconnect();
  // WM_GETOBJECT and the posted default actions; true when handled.
  bool handleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

 private:
  ControlHost& host_;
  Microsoft::WRL::ComPtr<AccessibleWindow> object_;
};

}  // namespace qvui
