/*
 * Creates skinned windows and routes their messages. WindowProc ties each HWND to its WindowBase
 * through GWLP_USERDATA and a per-thread list. Route then gives HandleMessage the first chance,
 * applies its own frame, sizing, close and DPI handling, and passes on to the ControlHost, then to
 * HandleCustomMessage. On WM_CREATE the controls are built from the layout in the skin archive.
 * Calls from other threads wait in calls_ under callsLock_ and run on the window's thread through
 * a posted message. ShowModal and RunMessageLoop both pass keys through PreTranslate before
 * dispatch.
 */
#include "win/WindowBase.h"

#include <windowsx.h>

#include <algorithm>
#include <vector>

#include "core/Utf8.h"
#include "win/Control.h"
#include "win/ControlFactory.h"
#include "win/Log.h"
#include "win/Module.h"
#include "win/SkinArchive.h"
#include "win/WindowMessages.h"

namespace qvui {
namespace {

// Live windows of this thread, added at WM_NCCREATE and removed at WM_NCDESTROY or on destruction;
// FromHandle searches only this list.
thread_local std::vector<WindowBase*> t_windows;

constexpr UINT kDpiChanged = 0x02E0;  // WM_DPICHANGED, Windows 8.1 and later

// A manual-reset event owned for one wait.
class Event {
 public:
  // Manual-reset and unsignalled at first; a null handle means creation failed, which CallOnUi
  // checks.
  Event() : h_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~Event() {
    if (h_) CloseHandle(h_);
  }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

}  // namespace

WindowBase::WindowBase() : host_(this) {}

WindowBase::~WindowBase() {
  t_windows.erase(std::remove(t_windows.begin(), t_windows.end(), this), t_windows.end());
  if (hwnd_) {
    // User data is cleared first, so messages sent while the window is destroyed reach
    // DefWindowProc instead of this object, and WM_NCDESTROY does not call OnFinalMessage.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

std::shared_ptr<SkinArchive> WindowBase::Skin() const { return skin_ ? skin_ : defaultSkin(); }

HWND WindowBase::Create(HWND parent, const wchar_t* title, DWORD style, DWORD exStyle, int x, int y, int width, int height) {
  const std::wstring cls = GetWindowClassName();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  // The class is registered once per name; a registration that finds the class already exists
  // still counts as success.
  if (!GetClassInfoExW(instance(), cls.c_str(), &wc)) {
    wc = WNDCLASSEXW{};
    wc.cbSize = sizeof(wc);
    wc.style = GetClassStyle();
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance();
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = cls.c_str();
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      QVUI_LOG << " window class " << narrow(cls) << " could not be registered (" << GetLastError() << ")";
      return nullptr;
    }
  }
  return CreateWindowExW(exStyle, cls.c_str(), title, style, x, y, width, height, parent, nullptr, instance(), this);
}

LRESULT CALLBACK WindowBase::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // WM_NCCREATE is the first message that carries the creation parameter; messages before it find
  // no user data and go to DefWindowProc.
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<WindowBase*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    t_windows.push_back(self);
  }
  auto* self = reinterpret_cast<WindowBase*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  // Default processing runs first, then the object is cut off: no later message reaches it, hwnd_
  // and calls_ are cleared under callsLock_ so PostToUi fails from then on, and OnFinalMessage
  // comes last because it may delete this.
  if (msg == WM_NCDESTROY) {
    const LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    t_windows.erase(std::remove(t_windows.begin(), t_windows.end(), self), t_windows.end());
    {
      std::lock_guard<std::mutex> lock(self->callsLock_);
      self->hwnd_ = nullptr;
      self->calls_.clear();
    }
    self->host_.attachWindow(nullptr);
    self->OnFinalMessage(hwnd);  // may delete the object
    return r;
  }
  return self->Route(msg, wParam, lParam);
}

bool WindowBase::BuildFromLayout() {
  host_.attachWindow(hwnd_);
  int dpi = dpiOverride_;
  if (!dpi) {
    // A box opens over its owner: it takes the owner's scale rather than that of the
    // monitor where the system first placed it.
    const HWND owner = GetWindow(hwnd_, GW_OWNER);
    WindowBase* ownerWindow = owner ? FromHandle(owner) : nullptr;
    dpi = ownerWindow ? ownerWindow->host_.dpi() : dpiForWindow(hwnd_);
  }
  host_.setDpi(dpi);
  // An explicit direction wins; otherwise the owner's is copied; without either, the host is left
  // as it is.
  if (rightToLeft_) {
    host_.setMirrored(*rightToLeft_);
  } else if (const HWND owner = GetWindow(hwnd_, GW_OWNER)) {
    // A box reads in the direction of the window it belongs to.
    if (WindowBase* ownerWindow = FromHandle(owner)) host_.setMirrored(ownerWindow->host_.mirrored());
  }
  std::shared_ptr<SkinArchive> skin = Skin();
  host_.images().setSkin(skin);
  const std::string file = narrow(GetSkinFile());
  // The image store gets the skin even when it is null; without a skin no layout is read.
  if (!skin) {
    QVUI_LOG << " window " << narrow(GetWindowClassName()) << ": no skin archive for layout " << file;
    return false;
  }
  LayoutResult layout = parseLayout(file, skin->reader());
  for (const std::string& p : layout.problems)
    QVUI_LOG << " layout " << p << (layout.ok ? "" : "; window " + narrow(GetWindowClassName()) + " shows no controls");
  if (!layout.ok) return false;
  BuiltTree tree = buildControls(layout.root, &host_.fonts(), &host_.attributes());
  for (const std::string& p : tree.problems) QVUI_LOG << " layout " << p;
  host_.fonts().setDpi(host_.dpi());
  const WindowAttributes& attrs = host_.attributes();
  // A layered skin adds WS_EX_LAYERED after creation, whatever exStyle Create was given.
  if (attrs.layered) SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, GetWindowLongPtrW(hwnd_, GWL_EXSTYLE) | WS_EX_LAYERED);
  host_.setRoot(std::move(tree.root));
  // The layout's size is in unscaled units and is applied only when both width and height are
  // positive.
  if (attrs.size.cx > 0 && attrs.size.cy > 0)
    SetWindowPos(hwnd_, nullptr, 0, 0, host_.scaled(attrs.size.cx), host_.scaled(attrs.size.cy),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

void WindowBase::UpdateRegion() {
  const Size2& rc = host_.attributes().roundCorner;
  // No region is set when neither corner radius is positive.
  if (rc.cx <= 0 && rc.cy <= 0) return;
  RECT wr;
  GetWindowRect(hwnd_, &wr);
  if (IsIconic(hwnd_)) return;
  HRGN rgn = CreateRoundRectRgn(0, 0, wr.right - wr.left + 1, wr.bottom - wr.top + 1, host_.scaled(rc.cx), host_.scaled(rc.cy));
  if (rgn && !SetWindowRgn(hwnd_, rgn, TRUE)) DeleteObject(rgn);  // on success the system owns it
}

LRESULT WindowBase::HitTest(POINT screen) {
  POINT pt = screen;
  ScreenToClient(hwnd_, &pt);
  RECT client;
  GetClientRect(hwnd_, &client);
  const LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
  // Resize borders exist only on sizable windows that are not maximized; corners are tested before
  // edges, so with top and left borders of 4 after scaling, point (2, 1) gives HTTOPLEFT rather
  // than HTTOP.
  if ((style & WS_THICKFRAME) && !IsZoomed(hwnd_)) {
    const Rect4 b = host_.sides(host_.attributes().sizeBox);
    const bool left = pt.x < host_.scaled(b.left), right = pt.x >= client.right - host_.scaled(b.right);
    const bool top = pt.y < host_.scaled(b.top), bottom = pt.y >= client.bottom - host_.scaled(b.bottom);
    if (top && left) return HTTOPLEFT;
    if (top && right) return HTTOPRIGHT;
    if (bottom && left) return HTBOTTOMLEFT;
    if (bottom && right) return HTBOTTOMRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
  }
  // Past the borders, the host decides which points count as caption for dragging.
  return host_.isCaptionPoint(pt) ? HTCAPTION : HTCLIENT;
}

LRESULT WindowBase::Route(UINT msg, WPARAM wParam, LPARAM lParam) {
  bool handled = false;
  // When HandleMessage handles a message, nothing else sees it.
  LRESULT r = HandleMessage(msg, wParam, lParam, handled);
  if (handled) return r;

  switch (msg) {
    case WM_CREATE: {
      BuildFromLayout();  // a broken layout has been logged; the window works without it
      UpdateRegion();
      InitWindow();
      return 0;
    }
    case WM_NCCALCSIZE:
      // The whole window is client area: the skin draws its own frame.
      if (wParam) return 0;
      break;
    case WM_NCPAINT:
      return 0;
    case WM_NCACTIVATE:
      // Returning TRUE without default processing keeps the system from painting a frame;
      // minimized windows get the default handling.
      if (!IsIconic(hwnd_)) return TRUE;
      break;
    case WM_NCHITTEST:
      return HitTest({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_SIZE:
      UpdateRegion();
      break;
    case WM_DESTROY:
      // Child windows still exist here: controls keep what they show (edit texts).
      host_.attachWindow(nullptr);
      break;
    case WM_GETMINMAXINFO:
      break;
    case WM_SYSCOMMAND:
      // The subclass sees system commands first; the rest go to default handling.
      r = OnSysCommand(msg, wParam, lParam, handled);
      if (handled) return r;
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
    case WM_CLOSE:
      // Only the first WM_CLOSE records its code: Close(IDOK) followed by Close(IDCANCEL) leaves
      // IDOK in ShowModal's result.
      if (!closing_) {
        closing_ = true;
        if (modalResult_) *modalResult_ = static_cast<UINT>(wParam);
      }
      if (modalResult_) {
        // The owner comes back before this window goes, so activation returns to it.
        if (HWND owner = GetWindow(hwnd_, GW_OWNER)) EnableWindow(owner, TRUE);
      }
      // WM_CLOSE always destroys the window here; default handling never sees it.
      DestroyWindow(hwnd_);
      return 0;
    case kPostedCall:
      // Each posted message runs one queued call, so calls run in the order they were posted.
      RunPostedCall();
      return 0;
    case kDpiChanged: {
      // With an override, both the new DPI and the suggested rectangle are ignored.
      if (dpiOverride_) return 0;
      host_.setDpi(HIWORD(wParam));
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      const Size2& size = host_.attributes().size;
      RECT wr;
      GetWindowRect(hwnd_, &wr);
      // Keep the window's own height (it may be collapsed) at the new scale.
      const int width = size.cx > 0 ? host_.scaled(size.cx) : suggested->right - suggested->left;
      const int height = suggested->bottom - suggested->top;
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
      UpdateRegion();  // the corners scale even when the size came out the same
      host_.needLayout();
      return 0;
    }
    default:
      break;
  }
  if (host_.handleMessage(msg, wParam, lParam, r)) return r;
  r = HandleCustomMessage(msg, wParam, lParam, handled);
  if (handled) return r;
  return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

LRESULT WindowBase::HandleMessage(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowBase::OnSysCommand(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowBase::ResponseDefaultKeyEvent(WPARAM) { return FALSE; }

LRESULT WindowBase::HandleCustomMessage(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

void WindowBase::OnFinalMessage(HWND) {}

void WindowBase::Notify(Notification& msg) {
  auto it = handlers_.find(msg.type);
  if (it != handlers_.end() && it->second) it->second(msg);
}

bool WindowBase::PostToUi(std::function<void()> fn) {
  // Checking hwnd_ and queueing happen under the same lock that WM_NCDESTROY takes to clear both,
  // so no call is queued after the window is gone. If posting fails, the call just added, still
  // last under the lock, is removed.
  std::lock_guard<std::mutex> lock(callsLock_);
  if (!hwnd_) return false;
  calls_.push_back(std::move(fn));
  if (PostMessageW(hwnd_, kPostedCall, 0, 0)) return true;
  calls_.pop_back();
  return false;
}

bool WindowBase::CallOnUi(std::function<void()> fn) {
  const HWND hwnd = hwnd_;
  if (!hwnd) return false;
  // On the window's own thread the call runs directly; waiting would block the thread that serves
  // the queue.
  if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId()) {
    fn();
    return true;
  }
  // Shared with the posted call, which may still run after a wait that gave up.
  auto call = std::make_shared<std::function<void()>>(std::move(fn));
  auto done = std::make_shared<Event>();
  // Without an event there is nothing to wait on, so false is returned and fn is not run.
  if (!done->get()) return false;
  if (!PostToUi([call, done] {
        (*call)();
        SetEvent(done->get());
      }))
    return false;
  // The window may go before it runs the call; then nobody would signal.
  while (WaitForSingleObject(done->get(), 200) == WAIT_TIMEOUT) {
    if (!IsWindow(hwnd)) return false;
  }
  return true;
}

void WindowBase::RunPostedCall() {
  std::function<void()> fn;
  {
    std::lock_guard<std::mutex> lock(callsLock_);
    if (calls_.empty()) return;
    fn = std::move(calls_.front());
    calls_.pop_front();
  }
  if (fn) fn();
}

void WindowBase::Close(UINT code) {
  if (hwnd_) PostMessageW(hwnd_, WM_CLOSE, code, 0);
}

void WindowBase::ShowWindow(bool show, bool activate) {
  if (hwnd_) ::ShowWindow(hwnd_, show ? (activate ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

void WindowBase::SetRightToLeft(bool rightToLeft) {
  rightToLeft_ = rightToLeft;
  host_.setMirrored(rightToLeft);
}

void WindowBase::CenterWindow() {
  if (!hwnd_) return;
  RECT wr;
  GetWindowRect(hwnd_, &wr);
  HWND owner = GetWindow(hwnd_, GW_OWNER);
  RECT area;
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  GetMonitorInfoW(MonitorFromWindow(owner ? owner : hwnd_, MONITOR_DEFAULTTONEAREST), &mi);
  area = mi.rcWork;
  // Centres on a visible owner that is not minimized; otherwise on the work area of the owner's or
  // the window's monitor.
  if (owner && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &area);
  const int w = wr.right - wr.left, h = wr.bottom - wr.top;
  int x = area.left + (area.right - area.left - w) / 2;
  int y = area.top + (area.bottom - area.top - h) / 2;
  // Then clamped into that monitor's work area: with a work area from 0 to 1920 and a width of
  // 400, x = 1700 becomes 1520; a window wider than the area sits at its left edge.
  x = std::max<int>(mi.rcWork.left, std::min<int>(x, mi.rcWork.right - w));
  y = std::max<int>(mi.rcWork.top, std::min<int>(y, mi.rcWork.bottom - h));
  SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

UINT WindowBase::ShowModal() {
  if (!hwnd_) return 0;
  UINT result = 0;
  // WM_CLOSE writes the close code into this local.
  modalResult_ = &result;
  const HWND self = hwnd_;
  const HWND owner = GetWindow(hwnd_, GW_OWNER);
  if (owner) EnableWindow(owner, FALSE);
  ::ShowWindow(self, SW_SHOWNORMAL);
  MSG msg;
  while (IsWindow(self)) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // the outer loop must end too
      break;
    }
    if (got < 0) break;
    WindowBase* target = FromHandle(msg.hwnd);
    if (target && target->PreTranslate(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // The owner is usually enabled again in WM_CLOSE; this covers a window destroyed another way.
  if (owner && !IsWindowEnabled(owner)) EnableWindow(owner, TRUE);
  if (owner) SetFocus(owner);
  // The object may be gone (windows that delete themselves), so only locals from here.
  return result;
}

WindowBase* WindowBase::FromHandle(HWND hwnd) {
  // Walks from the window up through its parents and stops after the first window without
  // WS_CHILD, so an edit control inside a skinned window finds that window.
  for (HWND h = hwnd; h; h = GetParent(h)) {
    for (WindowBase* w : t_windows)
      if (w->hwnd_ == h) return w;
    if (!(GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD)) break;
  }
  return nullptr;
}

bool WindowBase::PreTranslate(const MSG& msg) {
  if (msg.message == WM_SYSKEYDOWN && msg.wParam == VK_F4) {
    // Whichever child has the keyboard, the window's own system-command handler decides.
    if (!hwnd_ || !IsWindowEnabled(hwnd_)) return false;
    SendMessageW(hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
    return true;
  }
  if (msg.message != WM_KEYDOWN) return false;
  switch (msg.wParam) {
    case VK_TAB:
      // GetKeyState is negative while Shift is down, so a non-negative value means forward.
      return host_.moveFocus(GetKeyState(VK_SHIFT) >= 0);
    case VK_RETURN:
    case VK_ESCAPE:
      return ResponseDefaultKeyEvent(msg.wParam) != FALSE;
    default:
      return false;
  }
}

int RunMessageLoop() {
  MSG msg;
  BOOL got;
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
    if (got < 0) break;
    WindowBase* target = WindowBase::FromHandle(msg.hwnd);
    if (target && target->PreTranslate(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // After WM_QUIT, wParam holds the code given to PostQuitMessage.
  return static_cast<int>(msg.wParam);
}

}  // namespace qvui
