#include "win/Edit.h"

#include <objidl.h>
#include <gdiplus.h>
#include <oleacc.h>

#include <algorithm>

#include "core/Utf8.h"
#include "win/ControlHost.h"
#include "win/Module.h"

namespace qvui {

// A field holds a path or an address: the edit window and the text drawn in its place read
// left to right, from the left, whatever the window's direction.
Edit::Edit() {
  style_.vcenter = true;
  style_.leftToRight = true;
}

Edit::~Edit() {
  if (edit_) {
    if (host_) host_->unregisterChild(edit_);
    DestroyWindow(edit_);
  }
}

bool Edit::setAttribute(std::string_view name, std::string_view value) {
  if (name == "normalimage") { normalImage_ = widen(value); return true; }
  if (name == "hotimage") { hotImage_ = widen(value); return true; }
  if (name == "focusedimage") { focusedImage_ = widen(value); return true; }
  if (name == "disabledimage") { disabledImage_ = widen(value); return true; }
  if (name == "nativebkcolor") return parseColor(value, nativeBkColor_);
  if (name == "readonly") return parseBool(value, readOnly_);
  if (name == "maxchar") return parseInt(value, maxChars_);
  return Label::setAttribute(name, value);
}

void Edit::attach(ControlHost* host, Container* parent) {
  if (edit_ && (!host || !host->hwnd())) {
    // The window is going and takes the edit window with it; keep the text.
    text_ = text();
    if (host_) host_->unregisterChild(edit_);
    edit_ = nullptr;
  }
  Label::attach(host, parent);
  if (edit_ || !host || !host->hwnd()) return;
  DWORD style = WS_CHILD | ES_AUTOHSCROLL | ES_LEFT;
  if (readOnly_) style |= ES_READONLY;
  edit_ = CreateWindowExW(0, L"EDIT", text_.c_str(), style, 0, 0, 0, 0, host->hwnd(), nullptr, instance(), nullptr);
  if (!edit_) return;
  host->registerChild(edit_, this);
  SendMessageW(edit_, EM_LIMITTEXT, static_cast<WPARAM>(std::max(1, maxChars_)), 0);
  EnableWindow(edit_, enabled_);
}

const std::wstring& Edit::text() const {
  if (!edit_) return text_;
  const int n = GetWindowTextLengthW(edit_);
  cache_.assign(static_cast<std::size_t>(n) + 1, L'\0');
  GetWindowTextW(edit_, cache_.data(), n + 1);
  cache_.resize(static_cast<std::size_t>(n));
  return cache_;
}

void Edit::setText(std::wstring text) {
  text_ = std::move(text);
  if (edit_) SetWindowTextW(edit_, text_.c_str());
  invalidate();
}

void Edit::setEnabled(bool enabled) {
  Label::setEnabled(enabled);
  if (edit_) EnableWindow(edit_, enabled);
}

// The edit window draws its whole text in one font: text in a script the skin's family
// lacks (a folder named in Chinese) gets a family that has it, as labels do, or its
// letters show as empty boxes.
HFONT Edit::fieldFont() {
  FontTable& fonts = host_->fonts();
  return fonts.get(style_.font, false, false, false, fonts.fallbackFace(style_.font, text()));
}

void Edit::syncChildWindow() {
  if (!edit_ || !host_) return;
  const bool shown = isShown() && rect_.right > rect_.left;
  if (shown) {
    const RECT area = textArea();
    HFONT font = fieldFont();
    const bool newFont = reinterpret_cast<HFONT>(SendMessageW(edit_, WM_GETFONT, 0, 0)) != font;
    SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(font), newFont ? TRUE : FALSE);
    TEXTMETRICW tm{};
    {
      WindowDc dc(edit_);
      SelectObjectScope sel(dc.get(), font);
      GetTextMetricsW(dc.get(), &tm);
    }
    const int lineH = tm.tmHeight + 2;
    const int top = area.top + std::max(0, static_cast<int>((area.bottom - area.top - lineH) / 2));
    SetWindowPos(edit_, nullptr, area.left, top, area.right - area.left, std::min<int>(lineH, area.bottom - top),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if ((IsWindowVisible(edit_) != FALSE) != shown) ShowWindow(edit_, shown ? SW_SHOWNA : SW_HIDE);
}

void Edit::event(ControlEvent& ev) {
  switch (ev.type) {
    case ControlEvent::Type::MouseEnter:
    case ControlEvent::Type::MouseLeave:
      hot_ = ev.type == ControlEvent::Type::MouseEnter;
      invalidate();
      return;
    case ControlEvent::Type::ButtonDown:
    case ControlEvent::Type::SetFocus:
      if (edit_ && GetFocus() != edit_) {
        SetFocus(edit_);
        SendMessageW(edit_, EM_SETSEL, 0, -1);
      }
      return;
    default: Label::event(ev);
  }
}

bool Edit::childMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  (void)lParam;
  if (msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORSTATIC) {
    HDC dc = reinterpret_cast<HDC>(wParam);
    const COLORREF back = highContrast() ? host_->colours().window : toColorRef(nativeBkColor_);
    SetTextColor(dc, toColorRef(currentTextColor()));
    SetBkColor(dc, back);
    if (!bkBrush_) bkBrush_.reset(CreateSolidBrush(back));
    result = reinterpret_cast<LRESULT>(bkBrush_.get());
    return true;
  }
  if (msg == WM_COMMAND) {
    const WORD code = HIWORD(wParam);
    if (code == EN_SETFOCUS || code == EN_KILLFOCUS) {
      focused_ = code == EN_SETFOCUS;
      if (focused_ && host_) host_->setFocus(this);
      invalidate();
    } else if (code == EN_CHANGE && host_) {
      // Typed or pasted letters may need another family.
      if (reinterpret_cast<HFONT>(SendMessageW(edit_, WM_GETFONT, 0, 0)) != fieldFont()) syncChildWindow();
      host_->accessibleEvent(EVENT_OBJECT_VALUECHANGE, this);
      host_->notify(this, notify::kTextChanged);
    }
    result = 0;
    return true;
  }
  return false;
}

void Edit::coloursChanged() {
  bkBrush_.reset();
  if (edit_) InvalidateRect(edit_, nullptr, TRUE);
}

void Edit::paintStatusImage(PaintContext& pc) {
  if (highContrast()) {
    paintContrastBox(pc, rect_, enabled_ ? host_->colours().windowText : host_->colours().grayText);
    return;
  }
  if (!enabled_ && drawImage(pc, disabledImage_)) return;
  if (focused_ && drawImage(pc, focusedImage_)) return;
  if (hot_ && drawImage(pc, hotImage_)) return;
  drawImage(pc, normalImage_);
}

}  // namespace qvui

namespace qvui {

void Edit::paintBorder(PaintContext& pc) {
  Label::paintBorder(pc);
  // The caret shows where typing goes; the mark shows which control has the keyboard
  // when the skin has no focused image.
  if (showsFocusMark() && (focusedImage_.empty() || highContrast())) paintFocusMark(pc, rect_);
}

long Edit::accessibleRole() const { return ROLE_SYSTEM_TEXT; }

long Edit::accessibleState() const {
  long state = readOnly_ ? STATE_SYSTEM_READONLY : 0;
  // The edit window holds the keyboard focus while the field has it.
  if (host_ && host_->focused() == this && edit_ && GetFocus() == edit_) state |= STATE_SYSTEM_FOCUSED;
  return state;
}

bool Edit::accessibleValue(std::wstring& value) const {
  value = text();
  return true;
}

}  // namespace qvui
