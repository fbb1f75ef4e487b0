// What the install worker's requests (WorkerRequests) need of the main window, and no more:
// its thread and handle, the running and finished pages, the taskbar button, the message box,
// the ends of a run and the session's work folder and language record. The main window
// implements it, so the requests know nothing else of the window.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "install/MessageKind.h"

class CConfigure;
class FinishedPage;
class RunningPage;
class TaskbarProgress;

class WorkerRequestsWindow {
 public:
  // The window's handle (its thread, timers and messages); null once it is gone.
  virtual HWND WindowHandle() const = 0;
  // Runs `fn` on the window's thread after everything posted before it; false when the
  // window is gone. CallOnWindow also waits until it has run.
  virtual bool PostToWindow(std::function<void()> fn) = 0;
  virtual bool CallOnWindow(std::function<void()> fn) = 0;

  // UI thread from here on.
  virtual RunningPage& Running() = 0;
  virtual FinishedPage& Finished() = 0;
  // The taskbar button's progress; null when the window has none.
  virtual TaskbarProgress* Taskbar() = 0;
  // The box's close code; withRetry: a network failure's box offers Retry.
  virtual UINT RunMessageBox(MessageKind kind, bool withRetry) = 0;
  // The end of a run: the home page again, closing without a question.
  virtual void ShowEnded() = 0;
  // The collapsed window, centred: the running and the ended page.
  virtual void ShowCollapsedCentred() = 0;
  virtual void QuitNow() = 0;
  // The product record; null before it has arrived.
  virtual const CConfigure* Record() const = 0;

  // Any thread: the run's work folder (false when it cannot be made) and the record of the
  // run's display language for the installed product.
  virtual bool WorkFolder(std::wstring& folder) const = 0;
  virtual void SaveProductLanguage() = 0;

 protected:
  ~WorkerRequestsWindow() = default;
};
