/*
 * Implements clickable controls on top of Label. Button follows mouse and key events to keep its
 * hot and pushed flags, and picks its state image, text colour and focus mark from those flags. A
 * completed click or a Space/Enter press goes through activate, which sends "click" to the host.
 * Option extends activate to change its selected state; selecting a grouped option walks the whole
 * control tree from the host's root to clear the other members of its group. CheckBox only changes
 * what screen readers are told.
 */
#include "win/Buttons.h"

#include <objidl.h>
#include <gdiplus.h>
#include <oleacc.h>

#include <algorithm>

#include "core/Utf8.h"
#include "win/ControlHost.h"

namespace qvui {

Button::Button() { style_.align = 1; }

// Image names are stored as given. Colour attributes return the parse result, so a malformed
// colour reports failure. Any other name is passed to Label.
bool Button::setAttribute(std::string_view name, std::string_view value) {
  if (name == "normalimage") { normalImage_ = widen(value); return true; }
  if (name == "hotimage") { hotImage_ = widen(value); return true; }
  if (name == "pushedimage") { pushedImage_ = widen(value); return true; }
  if (name == "disabledimage") { disabledImage_ = widen(value); return true; }
  if (name == "focusedimage") { focusedImage_ = widen(value); return true; }
  if (name == "hottextcolor") return parseColor(value, hotTextColor_);
  if (name == "pushedtextcolor") return parseColor(value, pushedTextColor_);
  return Label::setAttribute(name, value);
}

void Button::event(ControlEvent& ev) {
  switch (ev.type) {
    case ControlEvent::Type::MouseEnter:
      hot_ = true;
      invalidate();
      return;
    case ControlEvent::Type::MouseLeave:
      hot_ = false;
      // Leaving clears pushed_, so a press that is dragged out does not click when it is released,
      // even if the pointer comes back first.
      pushed_ = false;
      invalidate();
      return;
    case ControlEvent::Type::MouseMove: {
      // Hot follows the pointer position. The control is repainted only when that changes, not on
      // every move.
      const bool inside = PtInRect(&rect_, ev.pt) != FALSE;
      if (inside != hot_) {
        hot_ = inside;
        invalidate();
      }
      return;
    }
    case ControlEvent::Type::ButtonDown:
      pushed_ = true;
      invalidate();
      return;
    case ControlEvent::Type::ButtonUp: {
      // A click needs both the press to have started here and the release to land inside rect_.
      const bool click = pushed_ && PtInRect(&rect_, ev.pt);
      // The pressed look is cleared before activate runs, so the repaint and any click handler see
      // the released state.
      pushed_ = false;
      invalidate();
      if (click) activate();
      return;
    }
    case ControlEvent::Type::KeyDown:
      // A held key presses once, as a held mouse button does.
      if ((ev.key == VK_SPACE || ev.key == VK_RETURN) && !ev.repeat) activate();
      return;
    case ControlEvent::Type::SetFocus:
    case ControlEvent::Type::KillFocus:
      invalidate();
      return;
    default: Label::event(ev);
  }
}

bool Button::activate() {
  // Returns false with no notification when the control is disabled or detached. Option::activate
  // relies on this to leave its state alone.
  if (!enabled_ || !host_) return false;
  host_->notify(this, notify::kClick);
  return true;
}

std::uint32_t Button::currentTextColor() const {
  if (highContrast()) return Label::currentTextColor();
  if (!enabled_) return disabledTextColor_;
  // A colour of 0 counts as unset and falls through to the next case. Pushed takes precedence over
  // hot.
  if (pushed_ && pushedTextColor_) return pushedTextColor_;
  if (hot_ && hotTextColor_) return hotTextColor_;
  return style_.color;
}

bool Button::drawsContrastFrame() const {
  // Options and check boxes are excluded so that they keep drawing their own images.
  return highContrast() && !text_.empty() && !dynamic_cast<const Option*>(this);
}

void Button::paintStatusImage(PaintContext& pc) {
  if (drawsContrastFrame()) {
    paintContrastBox(pc, rect_, enabled_ ? host_->colours().windowText : host_->colours().grayText);
    return;
  }
  // The precedence is disabled, then pushed, then hot, then focused. When the image for that state
  // does not draw (for example an empty name), the normal image is drawn instead. The focused
  // image is only tried when the control is neither hot nor pushed.
  if (!enabled_) {
    if (drawImage(pc, disabledImage_)) return;
  } else if (pushed_) {
    if (drawImage(pc, pushedImage_)) return;
  } else if (hot_) {
    if (drawImage(pc, hotImage_)) return;
  } else if (host_ && host_->focused() == this && drawImage(pc, focusedImage_)) {
    return;
  }
  drawImage(pc, normalImage_);
}

void Button::paintBorder(PaintContext& pc) {
  Label::paintBorder(pc);
  // Drawn whether or not the skin has a focused image: the image alone may not differ
  // enough from the normal one to be seen.
  if (!showsFocusMark()) return;
  RECT r = rect_;
  InflateRect(&r, -scaled(2), -scaled(2));
  // The mark is inset by 2 scaled pixels unless that leaves less than 6. At 100% scaling, a button
  // 10 pixels wide keeps an inset of 6; one 7 pixels wide would shrink to 3, so the full rect is
  // used.
  if (r.right - r.left < 6 || r.bottom - r.top < 6) r = rect_;
  paintFocusMark(pc, r);
}

bool Option::setAttribute(std::string_view name, std::string_view value) {
  if (name == "group") { group_ = widen(value); return true; }
  if (name == "selected") return parseBool(value, selected_);
  if (name == "selectedimage") { selectedImage_ = widen(value); return true; }
  if (name == "selectedhotimage") { selectedHotImage_ = widen(value); return true; }
  return Button::setAttribute(name, value);
}

bool Option::activate() {
  if (!Button::activate()) return false;
  // The window saw the click first; the control may have changed state meanwhile.
  if (group_.empty()) setSelected(!selected_);
  else setSelected(true);
  return true;
}

void Option::setSelected(bool selected, bool raise) {
  // Setting the current value raises no events at all.
  if (selected == selected_) return;
  selected_ = selected;
  invalidate();
  if (selected_ && !group_.empty() && host_ && host_->root()) {
    // The whole tree is searched. Other members are cleared through the field rather than
    // setSelected, so they send only an accessibility state change and no "selectchanged".
    host_->root()->forEach([this](Control& c) {
      auto* other = dynamic_cast<Option*>(&c);
      if (other && other != this && other->selected_ && other->group_ == group_) {
        other->selected_ = false;
        other->invalidate();
        host_->accessibleEvent(EVENT_OBJECT_STATECHANGE, other);
      }
    });
  }
  if (host_) host_->accessibleEvent(EVENT_OBJECT_STATECHANGE, this);
  // Nothing is raised when a grouped option is deselected directly, even with raise set.
  if (raise && host_ && (group_.empty() || selected_)) host_->notify(this, notify::kSelectChanged);
}

void Option::paintStatusImage(PaintContext& pc) {
  // The selected hot image is tried first, then the selected image. When neither draws, the
  // ordinary button state images are used.
  if (selected_) {
    if (hot_ && drawImage(pc, selectedHotImage_)) return;
    if (drawImage(pc, selectedImage_)) return;
  }
  Button::paintStatusImage(pc);
}

long Button::accessibleRole() const { return ROLE_SYSTEM_PUSHBUTTON; }

long Button::accessibleState() const {
  // Hot and pushed map to independent flags, so both can be set at once.
  return (hot_ ? STATE_SYSTEM_HOTTRACKED : 0) | (pushed_ ? STATE_SYSTEM_PRESSED : 0);
}

long Option::accessibleRole() const { return group_.empty() ? ROLE_SYSTEM_CHECKBUTTON : ROLE_SYSTEM_RADIOBUTTON; }

long Option::accessibleState() const { return Button::accessibleState() | (selected_ ? STATE_SYSTEM_CHECKED : 0); }

std::wstring Option::accessibleDefaultAction() const {
  if (!group_.empty()) return L"Select";
  return selected_ ? L"Uncheck" : L"Check";
}

long CheckBox::accessibleRole() const { return ROLE_SYSTEM_CHECKBUTTON; }

std::wstring CheckBox::accessibleDefaultAction() const { return selected_ ? L"Uncheck" : L"Check"; }

}  // namespace qvui
