// Runs the product installer and waits for it with a simulated progress.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

struct InstallerOutcome {
  enum Kind { Finished, ExitedWithError, StartFailed, WaitFailed, TimedOut, Stopped } kind = StartFailed;
  uint32_t exitCode = 0;
  uint32_t systemError = 0;
  int waitedCycles = 0;
};

// Starts installerPath with commandLine (which begins with the quoted path; built by
// BuildInstallerCommandLine, install/InstallerCommandLine.h), inheriting no
// handle, in the installer's own folder (the work folder, which only administrators can
// change; never our own current folder, where a user may have left a DLL or a program that
// the installer could load or start by its bare name), and waits: each cycle one wait of at most pollMs, then progress(f) and a pause of
// pollMs, until more than maxCycles cycles have passed; stopEvent, once set, ends both the
// wait and the pause at once (the installer goes on by itself). started runs as soon as the start
// has returned (whether or not it succeeded), so the caller may release what it kept locked
// until then.
InstallerOutcome RunInstaller(const std::wstring& installerPath, const std::wstring& commandLine, int maxCycles,
                              uint32_t pollMs, HANDLE stopEvent,
                              const std::function<void()>& started, const std::function<void(float)>& progress);
