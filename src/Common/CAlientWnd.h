// The launch splash: a small transparent window with a spinning animation that starts the
// installed product in its own folder, reports the end of the run and closes with kLaunched;
// its caller then ends the process as a normal close does.
#pragma once

#include <windows.h>

#include <string>
#include <thread>

#include "platform/win/UniqueHandle.h"
#include "win/WindowBase.h"

namespace qvui {
class Control;
}

class CAlientWnd : public qvui::WindowBase {
 public:
  // `commandLine` is the quoted path of the product's executable.
  CAlientWnd(std::wstring commandLine, std::wstring title);
  ~CAlientWnd() override;

  // Shows the splash (no owner) and runs it until the launch is over (kLaunched: the close
  // event has been sent), it is closed some other way (2) or it cannot be made (0).
  UINT RunModal();

  // The frame the splash shows now, 0..20.
  int CurrentFrame() const { return frame_ % kFrameCount; }

  static constexpr UINT kFrameTimerId = 1000;
  static constexpr UINT kFrameMs = 50;
  static constexpr int kFrameCount = 21;
  static constexpr UINT kLaunched = 1;

 protected:
  std::wstring GetWindowClassName() const override { return L"CALIENTWND_UI_Frame"; }
  UINT GetClassStyle() const override { return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_SAVEBITS; }
  std::wstring GetSkinFile() const override { return L"transWnd.xml"; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;

 private:
  void NextFrame();
  // On the launch thread: waits, starts the product, sends the close event, waits, and tells
  // the window that the launch is over.
  void LaunchProduct(HWND splash);
  // False when the splash is going away.
  bool Wait(DWORD ms);

  std::wstring commandLine_;
  std::wstring title_;
  qvui::Control* closeBtn_ = nullptr;
  qvui::Control* minBtn_ = nullptr;
  qvui::Control* foreImage_ = nullptr;
  qvui::Control* version_ = nullptr;
  int frame_ = 0;
  qv::platform::win::UniqueHandle stop_;
  std::thread launcher_;
};

// Starts a product's command line in `folder` (the process's own when empty) without
// handing it any of our handles. 0 on success, else the system's error code.
DWORD StartProduct(const std::wstring& commandLine, const std::wstring& folder);
