#include "startup/SingleInstance.h"

namespace startup {

SingleInstance::Names SingleInstance::DefaultNames() {
  return {L"Local\\Quorvelant.KrovlinSetup.Instance", L"Local\\Quorvelant.KrovlinSetup.WindowShown"};
}

SingleInstance::SingleInstance(Names names) {
  mutex_ = qv::platform::win::UniqueHandle(CreateMutexW(nullptr, TRUE, names.mutex));
  // Without the lock (no rights, no memory) the process runs as if it were alone.
  first_ = !mutex_ || GetLastError() != ERROR_ALREADY_EXISTS;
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
