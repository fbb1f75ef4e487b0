/*
 * Implements a drop-down selector. Its ListLabelElement children are never laid out, painted or
 * hit-tested as children; instead Combo paints the selected item's text in its own box. The
 * selection lives in selected_ and changes only through selectItem, which updates the items' flags
 * and raises "itemselect". The arrow, Home and End keys walk visible items through nextVisible. A
 * click, F4, Space or Enter opens a ComboPopup. The popup reports its own destruction through
 * popupGone, which clears popup_, so dropDownOpen holds only while the list window exists.
 */
#include "win/Combo.h"

#include <objidl.h>
#include <gdiplus.h>
#include <oleacc.h>

#include <algorithm>

#include "core/Utf8.h"
#include "win/ComboPopup.h"
#include "win/ControlHost.h"
#include "win/SpokenText.h"

namespace qvui {

bool ListLabelElement::setAttribute(std::string_view name, std::string_view value) {
  if (name == "selected") return parseBool(value, selected_);
  return Label::setAttribute(name, value);
}

Combo::Combo() { textStyle_.vcenter = true; }

Combo::~Combo() {
  // Closed without telling anyone: the combo itself is going.
  ComboPopup* popup = popup_;
  popup_ = nullptr;
  if (popup) popup->close();
}

bool Combo::setAttribute(std::string_view name, std::string_view value) {
  if (name == "normalimage") { normalImage_ = widen(value); return true; }
  if (name == "hotimage") { hotImage_ = widen(value); return true; }
  if (name == "pushedimage") { pushedImage_ = widen(value); return true; }
  if (name == "disabledimage") { disabledImage_ = widen(value); return true; }
  if (name == "font") return parseInt(value, textStyle_.font);
  if (name == "textcolor") return parseColor(value, textStyle_.color);
  if (name == "textpadding") return parseRect(value, textPadding_);
  if (name == "itemfont") return parseInt(value, itemStyle_.font);
  if (name == "itemtextcolor") return parseColor(value, itemStyle_.textColor);
  if (name == "itemselectedtextcolor") return parseColor(value, itemStyle_.selectedTextColor);
  if (name == "itemhotbkcolor") return parseColor(value, itemStyle_.hotBkColor);
  if (name == "itemselectedbkcolor") return parseColor(value, itemStyle_.selectedBkColor);
  if (name == "itemtextpadding") return parseRect(value, itemStyle_.textPadding);
  // Only the height is kept; the popup always takes the combo's width.
  if (name == "dropboxsize") {
    Size2 s;
    if (!parseSize(value, s)) return false;
    itemStyle_.dropHeight = s.cy;
    return true;
  }
  // The value is a list of key/value pairs. Unknown keys and bad values are ignored; only a list
  // that cannot be parsed returns false.
  if (name == "dropbox") {
    std::vector<std::pair<std::string, std::string>> list;
    if (!parseAttributeList(value, list)) return false;
    for (const auto& [k, v] : list) {
      if (k == "bkcolor") parseColor(v, itemStyle_.dropBkColor);
      else if (k == "bordercolor") parseColor(v, itemStyle_.dropBorderColor);
      else if (k == "bordersize") parseInt(v, itemStyle_.dropBorder);
    }
    return true;
  }
  return Container::setAttribute(name, value);
}

ListLabelElement* Combo::item(int i) const {
  // A negative index, or a child that is not a ListLabelElement, gives null. Callers therefore
  // pass selected_ directly even when it is -1.
  return i >= 0 ? dynamic_cast<ListLabelElement*>(at(static_cast<std::size_t>(i))) : nullptr;
}

void Combo::setPos(const RECT& rc) {
  Control::setPos(rc);
  // The initial item is resolved at the first layout while nothing is selected. The loop does not
  // stop at a match, so when items 1 and 3 are both marked, item 3 wins.
  if (selected_ < 0) {
    // The layout marks its initial item; without a mark the first one shows.
    for (int i = 0; i < itemCount(); ++i)
      if (item(i) && item(i)->isSelected()) selected_ = i;
    if (selected_ < 0 && itemCount() > 0) selected_ = 0;
  }
}

Control* Combo::hitTest(POINT pt) {
  // Points over the items are claimed by the combo itself; children are never hit.
  return visible_ && PtInRect(&rect_, pt) ? this : nullptr;
}

int Combo::nextVisible(int from, int step) const {
  // The search starts one step past from, so from itself is never returned. from = -1 with step 1
  // finds the first visible item; from = itemCount() with step -1 finds the last. from = -1 with
  // step -1 yields -1 at once.
  for (int i = from + step; i >= 0 && i < itemCount(); i += step)
    if (item(i) && item(i)->isVisible()) return i;
  return -1;
}

bool Combo::selectItem(int index, bool takeFocus) {
  if (index < 0 || index >= itemCount()) return false;
  // Focus is taken even when the index does not change.
  if (takeFocus && host_) host_->setFocus(this);
  if (index == selected_) return true;
  const int old = selected_;
  // With no previous selection, old is -1 and item(-1) is null, so only the new flag is set.
  // lParam then carries -1.
  if (ListLabelElement* o = item(old)) o->setSelectedFlag(false);
  selected_ = index;
  if (ListLabelElement* n = item(index)) n->setSelectedFlag(true);
  invalidate();
  if (host_) host_->accessibleEvent(EVENT_OBJECT_VALUECHANGE, this);
  if (host_) host_->notify(this, notify::kItemSelect, static_cast<WPARAM>(index), static_cast<LPARAM>(old));
  return true;
}

void Combo::openDropDown() {
  // Only one popup at a time, and only for an enabled combo whose host has a window.
  if (popup_ || !host_ || !host_->hwnd() || !enabled_) return;
  popup_ = ComboPopup::open(*this);
  invalidate();
  // open returns null when the window cannot be created; popup_ then stays null and no expanded
  // event is sent.
  if (popup_) host_->accessibleEvent(EVENT_OBJECT_STATECHANGE, this);  // expanded
}

void Combo::popupGone() {
  if (!popup_) return;
  popup_ = nullptr;
  if (host_) host_->accessibleEvent(EVENT_OBJECT_STATECHANGE, this);  // collapsed
}

void Combo::closeDropDown() {
  // close destroys the window, and popupGone clears popup_ from there, so popup_ is not touched
  // here.
  if (popup_) popup_->close();
  invalidate();
}

HWND Combo::dropDownWindow() const { return popup_ ? popup_->hwnd() : nullptr; }

void Combo::event(ControlEvent& ev) {
  switch (ev.type) {
    case ControlEvent::Type::MouseEnter:
    case ControlEvent::Type::MouseLeave:
      hot_ = ev.type == ControlEvent::Type::MouseEnter;
      invalidate();
      return;
    case ControlEvent::Type::ButtonDown:
      // A click toggles the list.
      if (popup_) closeDropDown();
      else openDropDown();
      return;
    case ControlEvent::Type::KeyDown:
      switch (ev.key) {
        case VK_DOWN:
        case VK_RIGHT: {
          // With no selection (-1), Down selects the first visible item, while Up finds nothing
          // and does nothing.
          const int next = nextVisible(selected_, 1);
          if (next >= 0) selectItem(next);
          return;
        }
        case VK_UP:
        case VK_LEFT: {
          const int prev = nextVisible(selected_, -1);
          if (prev >= 0) selectItem(prev);
          return;
        }
        case VK_HOME: {
          const int first = nextVisible(-1, 1);
          if (first >= 0) selectItem(first);
          return;
        }
        case VK_END: {
          const int last = nextVisible(itemCount(), -1);
          if (last >= 0) selectItem(last);
          return;
        }
        case VK_F4:
        case VK_SPACE:
        case VK_RETURN:
          openDropDown();
          return;
        // Other keys are consumed and not passed to Container.
        default: return;
      }
    case ControlEvent::Type::SetFocus:
    case ControlEvent::Type::KillFocus:
      invalidate();
      return;
    default: Container::event(ev);
  }
}

bool Combo::textOverflows() const {
  if (!host_) return false;
  const Rect4 pad = sides(textPadding_);
  const RECT area{rect_.left + scaled(pad.left), rect_.top, rect_.right - scaled(pad.right), rect_.bottom};
  // This uses the width measured when view_ was last updated in paint. Only horizontal padding is
  // subtracted.
  return view_.flow().width > area.right - area.left;
}

void Combo::paint(PaintContext& pc) {
  RECT overlap;
  if (!IntersectRect(&overlap, &pc.clip, &rect_)) return;
  paintBackground(pc);
  TextStyle style = textStyle_;
  if (highContrast()) {
    // A system-coloured box with a drawn arrow instead of the skin's images.
    const SystemColours& sys = host_->colours();
    // In high contrast the text takes the system text colour, grey when disabled.
    style.color = opaqueArgb(enabled_ ? sys.windowText : sys.grayText);
    const COLORREF foreColour = enabled_ ? sys.windowText : sys.grayText;
    paintContrastBox(pc, rect_, foreColour);
    Gdiplus::Color fore;
    fore.SetFromCOLORREF(foreColour);
    Gdiplus::SolidBrush foreBrush(fore);
    // The arrow stands at the end of the box: the left end in a mirrored window.
    const int a = scaled(4), cy = (rect_.top + rect_.bottom) / 2;
    const int cx = mirrored() ? rect_.left + scaled(12) : rect_.right - scaled(12);
    const Gdiplus::Point arrow[3] = {{cx - a, cy - a / 2}, {cx + a, cy - a / 2}, {cx, cy + a / 2}};
    pc.graphics->FillPolygon(&foreBrush, arrow, 3);
  } else {
    // The precedence is disabled, then open, then hot. An empty image name falls back to the
    // normal image.
    const std::wstring* image = &normalImage_;
    if (!enabled_ && !disabledImage_.empty()) image = &disabledImage_;
    else if (popup_ && !pushedImage_.empty()) image = &pushedImage_;
    else if (hot_ && !hotImage_.empty()) image = &hotImage_;
    drawImage(pc, *image);
  }
  if (ListLabelElement* it = item(selected_); it && pc.host) {
    const Rect4 pad = sides(textPadding_);
    const RECT area{rect_.left + scaled(pad.left), rect_.top + scaled(pad.top), rect_.right - scaled(pad.right),
                    rect_.bottom - scaled(pad.bottom)};
    // view_ is a member, so textOverflows can read the flow measured here.
    view_.update(it->text(), style, pc.host->fonts(), area.right - area.left, pc.host->dpi());
    view_.draw(pc, area, style, 0, -1, pc.host->attributes().gdiplusText);
  }
  paintBorder(pc);
  if (showsFocusMark()) {
    RECT r = rect_;
    // The focus mark is inset 3 scaled pixels.
    InflateRect(&r, -scaled(3), -scaled(3));
    paintFocusMark(pc, r);
  }
}

long Combo::accessibleRole() const { return ROLE_SYSTEM_COMBOBOX; }

long Combo::accessibleState() const {
  return STATE_SYSTEM_HASPOPUP | (dropDownOpen() ? STATE_SYSTEM_EXPANDED : STATE_SYSTEM_COLLAPSED);
}

bool Combo::accessibleValue(std::wstring& value) const {
  const ListLabelElement* chosen = item(selected_);
  // Reports an empty value, not failure, when nothing is selected.
  value = chosen ? spokenWords(chosen->text()) : std::wstring();
  return true;
}

void Combo::doAccessibleDefaultAction() {
  if (dropDownOpen()) closeDropDown();
  else openDropDown();
}

}  // namespace qvui
