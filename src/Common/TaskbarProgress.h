// The taskbar button's progress: what a hidden window still shows of a run. A seam, so that
// a test can follow it where the system draws no taskbar.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

class TaskbarProgress {
 public:
  enum class State {
    None,    // no progress: the plain button
    Normal,  // bytes flow
    Paused,  // waiting: the download stopped and may go on
    Error,   // the run failed
  };
  virtual ~TaskbarProgress() = default;
  virtual void SetState(State state) = 0;
  // done of total; shown in the state set last.
  virtual void SetValue(std::uint64_t done, std::uint64_t total) = 0;
};

// The system's taskbar button of `window`; does nothing where there is no taskbar. Made on
// the window's thread, with COM initialised there.
std::unique_ptr<TaskbarProgress> MakeSystemTaskbarProgress(HWND window);
