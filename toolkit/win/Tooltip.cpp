/*
 * Keeps one common-controls tooltip window per Tooltip, with a single tool (id 1) over a rectangle
 * of the owner, and updates that tool's rectangle and text on each show.
 */
#include "win/Tooltip.h"

#include <commctrl.h>

#include "win/Module.h"

namespace qvui {

Tooltip::~Tooltip() {
  if (tip_) DestroyWindow(tip_);
}

void Tooltip::show(HWND owner, const RECT& area, const std::wstring& text) {
  if (text.empty()) {
    hide();
    return;
  }
  // The tool belongs to the owner's handle, so a new owner needs a new tooltip window.
  if (!tip_ || owner_ != owner) {
    if (tip_) DestroyWindow(tip_);
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    tip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, instance(), nullptr);
    owner_ = owner;
    if (!tip_) return;
    TOOLINFOW ti{};
    ti.cbSize = sizeof(ti);
    ti.uFlags = TTF_SUBCLASS;
    ti.hwnd = owner;
    ti.uId = 1;
    ti.rect = area;
    // Registered with empty text; the real text is set below on every call.
    ti.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  }
  text_ = text;
  TOOLINFOW ti{};
  ti.cbSize = sizeof(ti);
  ti.hwnd = owner;
  ti.uId = 1;
  ti.rect = area;
  SendMessageW(tip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&ti));
  ti.lpszText = const_cast<wchar_t*>(text_.c_str());
  SendMessageW(tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
  SendMessageW(tip_, TTM_ACTIVATE, TRUE, 0);
}

void Tooltip::hide() {
  text_.clear();
  // Hiding deactivates the window rather than destroying it, so the next show reuses it.
  if (tip_) SendMessageW(tip_, TTM_ACTIVATE, FALSE, 0);
}

}  // namespace qvui
