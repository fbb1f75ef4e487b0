/*
 * Starts the product installer from a writable copy of its command line, in the installer's own
 * folder, then polls until it ends. Each cycle waits up to pollMs on the process and stopEvent,
 * reports a simulated progress and pauses pollMs again. The outcome records a clean or failed
 * exit, a start or wait failure, a time-out or a stop.
 */
#include "install/InstallerProcess.h"

#include <windows.h>

#include <vector>

#include "platform/win/UniqueHandle.h"
#include "install/InstallRunRules.h"

using qv::platform::win::UniqueHandle;

InstallerOutcome RunInstaller(const std::wstring& installerPath, const std::wstring& commandLine, int maxCycles,
                              uint32_t pollMs, HANDLE stopEvent, const std::function<void()>& started,
                              const std::function<void(float)>& progress) {
  InstallerOutcome out;
  // CreateProcessW may write into the command-line buffer, so it gets a zero-terminated copy
  // rather than the string's own storage.
  std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
  buffer.push_back(L'\0');
  const size_t slash = installerPath.find_last_of(L'\\');
  const std::wstring folder = slash == std::wstring::npos ? std::wstring() : installerPath.substr(0, slash + 1);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // The environment is inherited as it is.
  const BOOL ok = CreateProcessW(installerPath.c_str(), buffer.data(), nullptr, nullptr, FALSE,
                                 CREATE_DEFAULT_ERROR_MODE, nullptr, folder.empty() ? nullptr : folder.c_str(), &si,
                                 &pi);
  // Read before started() runs, since the callback could overwrite the thread's last error.
  const DWORD startError = ok ? 0 : GetLastError();
  if (started) started();
  if (!ok) {
    out.kind = InstallerOutcome::StartFailed;
    out.systemError = startError;
    return out;
  }
  UniqueHandle process(pi.hProcess);
  UniqueHandle thread(pi.hThread);
  // Only the process handle is kept, for the wait and the exit code.
  thread.reset();

  const HANDLE waits[] = {process.get(), stopEvent};
  const DWORD waitCount = stopEvent ? 2 : 1;
  float f = 0.0f;
  for (int n = 0;; ++n) {
    out.waitedCycles = n;
    const DWORD wait = WaitForMultipleObjects(waitCount, waits, FALSE, pollMs);
    if (wait == WAIT_OBJECT_0) break;
    if (wait == WAIT_FAILED) {
      out.kind = InstallerOutcome::WaitFailed;
      out.systemError = GetLastError();
      return out;
    }
    if (wait == WAIT_OBJECT_0 + 1) {
      out.kind = InstallerOutcome::Stopped;
      return out;
    }
    // With maxCycles 2, the timed-out waits at n 0, 1 and 2 each get progress and a pause; the one
    // at n 3 returns TimedOut.
    if (n > maxCycles) {
      out.kind = InstallerOutcome::TimedOut;
      return out;
    }
    f = installrules::NextSimulatedProgress(f);
    if (progress) progress(f);
    if (stopEvent && WaitForSingleObject(stopEvent, pollMs) == WAIT_OBJECT_0) {
      out.kind = InstallerOutcome::Stopped;
      return out;
    }
    if (!stopEvent) Sleep(pollMs);
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(process.get(), &code)) {
    out.kind = InstallerOutcome::WaitFailed;
    out.systemError = GetLastError();
    return out;
  }
  out.exitCode = code;
  out.kind = code == 0 ? InstallerOutcome::Finished : InstallerOutcome::ExitedWithError;
  return out;
}
