/*
 * The launch splash animates on the window's thread while the product is started on a thread of
 * its own. InitWindow starts the frame timer and the launch thread. The launch thread waits,
 * starts the product as the shell's user, sends the close event, then posts UM_LAUNCH_DONE, and
 * the window answers that by closing with kLaunched. The stop event, set by the destructor, cuts
 * each wait short so that the thread ends and can be joined.
 */
#include "Common/CAlientWnd.h"

#include "Common/DialogRules.h"
#include "Common/UserMessages.h"
#include "analytics/CUserLog.h"
#include "easylogging++.h"
#include "platform/win/UserLaunch.h"
#include "win/Control.h"

DWORD StartProduct(const std::wstring& commandLine, const std::wstring& folder) {
  // The product is the user's program: it runs as the user, not as the administrator we
  // are, and gets none of our handles.
  const qv::platform::win::UserLaunch launch = qv::platform::win::StartAsShellUser(commandLine, folder);
  LOG(INFO) << " Start product: " << launch.note;
  // 0 when the product started; otherwise the system's error, which LaunchProduct shows in a
  // message box.
  return launch.error;
}

CAlientWnd::CAlientWnd(std::wstring commandLine, std::wstring title)
    : commandLine_(std::move(commandLine)), title_(std::move(title)), stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CAlientWnd::~CAlientWnd() {
  // Setting the stop event makes the launch thread's next Wait return false, so the join below
  // does not sit through the remaining delays.
  if (stop_) SetEvent(stop_.get());
  if (launcher_.joinable()) launcher_.join();
}

UINT CAlientWnd::RunModal() {
  constexpr DWORD kStyle = WS_POPUP | WS_BORDER | WS_SYSMENU | WS_CAPTION | WS_DLGFRAME | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  if (!Create(nullptr, title_.c_str(), kStyle, 0, 0, 0, 600, 400)) return 0;
  CenterWindow();
  return ShowModal();
}

void CAlientWnd::InitWindow() {
  closeBtn_ = FindControl(L"closebtn");
  minBtn_ = FindControl(L"minbtn");
  foreImage_ = FindControl(L"foreImage");
  version_ = FindControl(L"version");
  if (version_) version_->setText(L"");
  On(qvui::notify::kClick, [this](qvui::Notification& n) {
    if (n.sender && n.sender == closeBtn_) Close(2);
    else if (n.sender && n.sender == minBtn_) SendMessageW(GetHWND(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  });
  // Each tick arrives in HandleMessage, which advances the animation one frame.
  SetTimer(GetHWND(), kFrameTimerId, kFrameMs, nullptr);
  const HWND self = GetHWND();
  // The handle is taken here on the window's thread; the launch thread only posts to it, so the
  // close itself runs on the window's thread.
  launcher_ = std::thread([this, self] { LaunchProduct(self); });
}

LRESULT CAlientWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM, bool& handled) {
  if (msg == WM_TIMER && wParam == kFrameTimerId) {
    NextFrame();
    handled = true;
    return 0;
  }
  if (msg == UM_LAUNCH_DONE) {
    Close(kLaunched);
    handled = true;
    return 0;
  }
  handled = false;
  return 0;
}

void CAlientWnd::NextFrame() {
  // One frame per tick; a repaint draws the frame the control holds.
  if (foreImage_) {
    // frame_ keeps counting and the modulo cycles it through 0..20, written as two digits: frame 7
    // gives skin/gif/bg07.png and frame 20 gives bg20.png.
    const int n = frame_ % kFrameCount;
    std::wstring image = L"skin/gif/bg";
    image += static_cast<wchar_t>(L'0' + n / 10);
    image += static_cast<wchar_t>(L'0' + n % 10);
    image += L".png";
    foreImage_->setBkImage(image);
  }
  ++frame_;
}

// Without a stop event every wait passes at once, so the launch goes ahead with no delays; with
// one, the result is true only when the whole time passed with the event unset.
bool CAlientWnd::Wait(DWORD ms) { return !stop_ || WaitForSingleObject(stop_.get(), ms) == WAIT_TIMEOUT; }

void CAlientWnd::LaunchProduct(HWND splash) {
  if (!Wait(1000)) return;
  const DWORD error = StartProduct(commandLine_, launchFolder(commandLine_));
  // A failed start is reported, but the close event is still sent and the splash still closes.
  if (error != 0) {
    const std::wstring text = L"CreateProcess failed (" + std::to_wstring(error) + L")";
    MessageBoxW(nullptr, text.c_str(), L"error", MB_OK);
  }
  if (!Wait(1000)) return;
  CUserLog::instance().send("CrashRate", "Close", "", true);
  if (!Wait(2000)) return;
  // Posted rather than sent, so this thread does not block on the window.
  PostMessageW(splash, UM_LAUNCH_DONE, 0, 0);
}
