// One installer per machine: a second user switching in must not start a second install into
// the same folder. The lock is taken before anything else happens, so two quick starts cannot
// both run; a second start in the same session hands over to the first one's window.
#pragma once

#include <windows.h>

#include "platform/win/UniqueHandle.h"

namespace startup {

class SingleInstance {
 public:
  // Names of the machine-wide objects; tests use their own.
  struct Names {
    const wchar_t* mutex;
    const wchar_t* windowShown;  // manual-reset event set once the main window is on screen
  };
  static Names DefaultNames();

  explicit SingleInstance(Names names = DefaultNames());

  // True when this process is the first one.
  bool IsFirst() const { return first_; }

  // The first instance: its main window is on screen now.
  void MainWindowShown();

  // A later instance: waits up to `wait` for the first one's window of `windowClass`, brings it
  // to the front. False when no such window showed within the wait (the first one may have
  // ended without a window, run unattended, or run in another user's session).
  bool BringFirstForward(const wchar_t* windowClass, DWORD waitMilliseconds) const;

 private:
  qv::platform::win::UniqueHandle mutex_;
  qv::platform::win::UniqueHandle windowShown_;
  bool first_ = false;
};

}  // namespace startup
