// The base of every skinned window. A window names its class and its layout file; the
// base creates the window, builds the controls from the layout, and calls the window's
// hooks:
//   InitWindow            once the controls exist and notifications are connected
//   Notify                every notification; the default hands it to the handlers
//                         registered with On()
//   HandleMessage         every window message, before anything else
//   OnSysCommand          WM_SYSCOMMAND
//   ResponseDefaultKeyEvent  Return and Escape, before controls see them
//   HandleCustomMessage   messages neither the window nor the controls handled
//   OnFinalMessage        after the window is gone; windows that own themselves delete
//                         themselves here
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "win/ControlHost.h"
#include "win/Notify.h"

namespace qvui {

class SkinArchive;

class WindowBase : public NotifyTarget {
 public:
  WindowBase();
  virtual ~WindowBase();
  WindowBase(const WindowBase&) = delete;
  WindowBase& operator=(const WindowBase&) = delete;

  HWND Create(HWND parent, const wchar_t* title, DWORD style, DWORD exStyle, int x = CW_USEDEFAULT,
              int y = CW_USEDEFAULT, int width = CW_USEDEFAULT, int height = CW_USEDEFAULT);
  HWND GetHWND() const { return hwnd_; }

  // Shows the window and runs a message loop until it closes. The owner (the window's
  // owner window) is disabled meanwhile and enabled again before this window goes.
  // Returns the code of the first Close.
  UINT ShowModal();
  void Close(UINT code = IDOK);
  void ShowWindow(bool show = true, bool activate = true);
  void CenterWindow();

  ControlHost& host() { return host_; }
  Control* FindControl(std::wstring_view name) const { return host_.find(name); }
  template <typename T>
  T* Find(std::wstring_view name) const { return dynamic_cast<T*>(host_.find(name)); }

  // Lays the window out at this DPI instead of its monitor's (tests and the gallery).
  // Without one, a window with an owner starts at its owner's scale.
  void SetDpiOverride(int dpi) { dpiOverride_ = dpi; }
  // Lays the window out right to left, mirrored (see ControlHost::mirrored), at once
  // when it exists. Without a choice, a window with an owner takes its owner's direction.
  void SetRightToLeft(bool rightToLeft);
  bool IsRightToLeft() const { return host_.mirrored(); }
  // Draws with these colours instead of the system's (tests and the gallery show the
  // high-contrast look this way); nullopt follows the system again.
  void SetColoursOverride(std::optional<SystemColours> colours) { host_.setColoursOverride(std::move(colours)); }
  // Uses this archive instead of the default one.
  void SetSkin(std::shared_ptr<SkinArchive> skin) { skin_ = std::move(skin); }
  std::shared_ptr<SkinArchive> Skin() const;

  // Runs `fn` on the window's thread after everything posted to the window before it, so
  // other threads change controls in the order they ask. False when the window is gone.
  bool PostToUi(std::function<void()> fn);
  // The same, and waits until it has run (at once when called on the window's thread).
  bool CallOnUi(std::function<void()> fn);

  using Handler = std::function<void(Notification&)>;
  void On(const std::wstring& type, Handler handler) { handlers_[type] = std::move(handler); }

  void Notify(Notification& msg) override;

  // The window that `hwnd` or one of its ancestors belongs to, on this thread.
  static WindowBase* FromHandle(HWND hwnd);
  // Keyboard handling of the message loops: Tab and Shift+Tab between controls, Return
  // and Escape, Alt+F4 (the system command SC_CLOSE, as the window menu gives it).
  bool PreTranslate(const MSG& msg);

 protected:
  virtual std::wstring GetWindowClassName() const = 0;
  virtual UINT GetClassStyle() const { return CS_DBLCLKS; }
  virtual std::wstring GetSkinFile() const = 0;
  virtual void InitWindow() {}
  virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT ResponseDefaultKeyEvent(WPARAM key);
  virtual LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual void OnFinalMessage(HWND hwnd);

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Route(UINT msg, WPARAM wParam, LPARAM lParam);
  bool BuildFromLayout();
  void UpdateRegion();
  LRESULT HitTest(POINT screen);

  HWND hwnd_ = nullptr;
  ControlHost host_;
  std::shared_ptr<SkinArchive> skin_;
  std::map<std::wstring, Handler> handlers_;
  void RunPostedCall();
  std::mutex callsLock_;
  std::deque<std::function<void()>> calls_;
  int dpiOverride_ = 0;
  std::optional<bool> rightToLeft_;
  bool closing_ = false;
  UINT* modalResult_ = nullptr;
};

// Runs the thread's message loop until WM_QUIT; returns its exit code.
int RunMessageLoop();

}  // namespace qvui
