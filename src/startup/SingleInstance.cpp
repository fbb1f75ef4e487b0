#include "startup/SingleInstance.h"

namespace startup {

SingleInstance::Names SingleInstance::DefaultNames() {
  return {L"Global\\Quorvelant.KrovlinSetup.Instance", L"Global\\Quorvelant.KrovlinSetup.WindowShown"};
}

SingleInstance::SingleInstance(Names names) {
  mutex_ = qv::platform::win::UniqueHandle(CreateMutexW(nullptr, TRUE, names.mutex));
  const DWORD error = GetLastError();
  // A lock that exists but that this user may not open belongs to another user's installer.
  // Without the lock for any other reason (no memory) the process runs as if it were alone.
  if (mutex_) first_ = error != ERROR_ALREADY_EXISTS;
  else first_ = error != ERROR_ACCESS_DENIED;
  windowShown_ = qv::platform::win::UniqueHandle(CreateEventW(nullptr, TRUE, FALSE, names.windowShown));
}

void SingleInstance::MainWindowShown() {
  if (first_ && windowShown_) SetEvent(windowShown_.get());
}

bool SingleInstance::BringFirstForward(const wchar_t* windowClass, DWORD waitMilliseconds) const {
  if (windowShown_) WaitForSingleObject(windowShown_.get(), waitMilliseconds);
  HWND window = FindWindowW(windowClass, nullptr);
  if (!window) return false;
  SwitchToThisWindow(window, TRUE);
  return true;
}

}  // namespace startup
