// One installer per machine: a second user switching in must not start a second install into
// the same folder. The lock is taken before anything else happens, so two quick starts cannot
// both run; a second start in the same session hands over to the first one's window.
//
// Nobody but an administrator may make the lock first: it lives in a private namespace whose
// boundary is the Administrators group, so a name another user made cannot stand in for it.
// Where the system has no private namespaces, the machine-wide names are made with a
// descriptor that only SYSTEM and Administrators may own and open; one that is already there
// and not theirs is someone else's squat, which is noted and passed over.
#pragma once

#include <windows.h>

#include <string>

#include "platform/win/UniqueHandle.h"

namespace startup {

class SingleInstance {
 public:
  // Names of the objects; tests use their own. In the namespace `space` the objects are
  // `mutex` and `windowShown`; without one, "Global\<space>.<mutex>" and so on.
  struct Names {
    const wchar_t* space;
    const wchar_t* mutex;
    const wchar_t* windowShown;  // manual-reset event set once the main window is on screen
  };
  static Names DefaultNames();

  explicit SingleInstance(Names names = DefaultNames());
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when this process is the first one (or the only lock there is was squatted).
  bool IsFirst() const { return first_; }

  // What the log should say about how the lock was had: empty when all went as usual, else
  // a sentence (a squatted name, no lock at all).
  const std::string& Note() const { return note_; }

  // The first instance: its main window is on screen now.
  void MainWindowShown();

  // A later instance: waits up to `wait` for the first one's window of `windowClass` (one of a
  // process that runs as an administrator, as every installer does), brings it to the front. False when no such window showed within the wait (the first one may have
  // ended without a window, run unattended, or run in another user's session).
  bool BringFirstForward(const wchar_t* windowClass, DWORD waitMilliseconds) const;

 private:
  void openInNamespace(const Names& names);
  void openGlobal(const Names& names);

  HANDLE namespace_ = nullptr;  // the private namespace, closed (not destroyed) at the end
  qv::platform::win::UniqueHandle mutex_;
  qv::platform::win::UniqueHandle windowShown_;
  bool first_ = false;
  std::string note_;
};

}  // namespace startup
