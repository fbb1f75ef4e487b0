/*
 * Three text controls share one RichTextView. Label lays its text out in the padded area of its
 * rectangle and draws it in the current colour. Text adds mouse and keyboard handling for the
 * links in that layout. RichEdit adds an optional scroll bar whose position feeds scrollY_. Layout
 * needs the host's fonts and DPI, so no text is laid out before the control is attached; setPos
 * and every paint lay it out again.
 */
#include "win/TextControls.h"

#include <objidl.h>
#include <gdiplus.h>
#include <oleacc.h>

#include "win/ControlHost.h"
#include "win/SpokenText.h"

#include <algorithm>

namespace qvui {
namespace {

// Maps left, center or centre, and right to 0, 1 and 2; any other value returns false and leaves
// align unchanged.
bool parseAlign(std::string_view v, int& align) {
  if (v == "left") align = 0;
  else if (v == "center" || v == "centre") align = 1;
  else if (v == "right") align = 2;
  else return false;
  return true;
}

}  // namespace

Label::Label() = default;

bool Label::setAttribute(std::string_view name, std::string_view value) {
  if (name == "font") return parseInt(value, style_.font);
  if (name == "textcolor") return parseColor(value, style_.color);
  if (name == "disabledtextcolor") return parseColor(value, disabledTextColor_);
  if (name == "align") return parseAlign(value, style_.align);
  if (name == "valign") {
    // Center or vcenter turns vertical centring on and top turns it off; any other value also
    // turns it off but returns false.
    style_.vcenter = value == "center" || value == "vcenter";
    return style_.vcenter || value == "top";
  }
  if (name == "textpadding") return parseRect(value, textPadding_);
  if (name == "showhtml") return parseBool(value, style_.markup);
  if (name == "multiline") return parseBool(value, style_.wrap);
  if (name == "endellipsis" || name == "autocalcwidth") return true;
  return Control::setAttribute(name, value);
}

void Label::setFont(int id) {
  style_.font = id;
  // The font changes the layout, not only the look, so the text is laid out again before the
  // repaint.
  relayoutText();
  invalidate();
}

void Label::setTextColor(std::uint32_t argb) {
  style_.color = argb;
  invalidate();
}

RECT Label::textArea() const {
  const Rect4 pad = sides(textPadding_);
  return {rect_.left + scaled(pad.left), rect_.top + scaled(pad.top), rect_.right - scaled(pad.right),
          rect_.bottom - scaled(pad.bottom)};
}

void Label::relayoutText() {
  // Without a host there are no fonts or DPI, so the layout waits for setPos or paint.
  if (!host_) return;
  const RECT area = textArea();
  view_.update(displayText(), style_, host_->fonts(), area.right - area.left, host_->dpi());
}

void Label::setPos(const RECT& rc) {
  Control::setPos(rc);
  relayoutText();
}

bool Label::textOverflows() const {
  if (!host_ || displayText().empty()) return false;
  return view_.overflows(textArea());
}

std::uint32_t Label::currentTextColor() const {
  // In high contrast, the system's window text or gray text replaces both skin colours, made
  // opaque.
  if (highContrast()) return opaqueArgb(enabled_ ? host_->colours().windowText : host_->colours().grayText);
  return enabled_ ? style_.color : disabledTextColor_;
}

void Label::paintText(PaintContext& pc) {
  if (!pc.host || displayText().empty()) return;
  // Laid out again on every paint, so a text change shows without a new setPos.
  relayoutText();
  TextStyle st = style_;
  st.color = currentTextColor();
  const RECT area = textArea();
  view_.draw(pc, area, st, scrollY_, hotLink_, pc.host->attributes().layered || pc.host->attributes().gdiplusText);
}

Text::Text() {
  style_.wrap = true;
  style_.vcenter = false;
}

bool Text::takesMouse() const { return view_.linkCount() > 0; }

bool Text::wantsHandCursor(POINT pt) const { return view_.linkAt(pt) >= 0; }

bool Text::moveInnerFocus(bool forward) {
  const int next = focusedLink_ + (forward ? 1 : -1);
  // Stepping past either end returns false so focus can leave the control; with 3 links and link 2
  // focused, forward gives 3, which is out of range.
  if (next < 0 || next >= linkCount()) return false;
  focusedLink_ = next;
  return true;
}

void Text::enterFocus(bool forward) { focusedLink_ = forward ? 0 : std::max(0, linkCount() - 1); }

void Text::activateLink(int link) {
  if (link < 0 || link >= linkCount() || !enabled_ || !host_) return;
  host_->notify(this, notify::kLink, static_cast<WPARAM>(link));
}

void Text::paintBorder(PaintContext& pc) {
  Label::paintBorder(pc);
  RECT rc;
  // A mark is drawn only when focus marks show and the focused link has a rectangle; it is widened
  // by one scaled pixel on each side.
  if (!showsFocusMark() || !linkRect(focusedLink_, rc)) return;
  InflateRect(&rc, scaled(1), 0);
  paintFocusMark(pc, rc);
}

void Text::event(ControlEvent& ev) {
  switch (ev.type) {
    case ControlEvent::Type::MouseMove:
    case ControlEvent::Type::MouseEnter: {
      const int link = view_.linkAt(ev.pt);
      if (link != hotLink_) {
        hotLink_ = link;
        invalidate();
      }
      return;
    }
    case ControlEvent::Type::MouseLeave:
      if (hotLink_ >= 0) {
        hotLink_ = -1;
        invalidate();
      }
      return;
    case ControlEvent::Type::ButtonDown:
      pressedLink_ = view_.linkAt(ev.pt);
      if (pressedLink_ >= 0) focusedLink_ = pressedLink_;
      return;
    case ControlEvent::Type::ButtonUp: {
      const int link = view_.linkAt(ev.pt);
      const int pressed = pressedLink_;
      pressedLink_ = -1;
      // A click counts only when the button goes up over the same link it went down on; the
      // pressed link is cleared either way.
      if (link >= 0 && link == pressed) activateLink(link);
      return;
    }
    case ControlEvent::Type::KeyDown:
      // Auto-repeat is ignored, so holding the key follows the link only once.
      if ((ev.key == VK_RETURN || ev.key == VK_SPACE) && !ev.repeat) activateLink(focusedLink_);
      return;
    case ControlEvent::Type::SetFocus:
    case ControlEvent::Type::KillFocus:
      invalidate();
      return;
    default: Label::event(ev);
  }
}

RichEdit::RichEdit() { style_.markup = true; }

bool RichEdit::setAttribute(std::string_view name, std::string_view value) {
  if (name == "vscrollbar") {
    bool on = false;
    if (!parseBool(value, on)) return false;
    if (on && !scroll_) scroll_ = std::make_unique<ScrollBar>(*this);
    if (!on) scroll_.reset();
    return true;
  }
  if (name == "rich") return parseBool(value, style_.markup);
  if (name == "inset") return parseRect(value, textPadding_);
  // Always read-only here; the flags are accepted as the layouts state them.
  if (name == "readonly" || name == "autovscroll" || name == "wantreturn" || name == "wanttab") return true;
  return Text::setAttribute(name, value);
}

void RichEdit::attach(ControlHost* host, Container* parent) {
  Text::attach(host, parent);
  // The bar takes scrollStyle_ only here, so setScrollStyle has to come before attach to have an
  // effect.
  if (scroll_)
    for (const auto& [k, v] : scrollStyle_) scroll_->setAttribute(k, v);
}

void RichEdit::setPos(const RECT& rc) {
  Text::setPos(rc);
  if (!scroll_) return;
  const RECT area = textArea();
  scroll_->setRange(view_.flow().height, area.bottom - area.top);
  // The bar sits along the right edge, inset by two scaled pixels, and is placed through
  // mirrorInside.
  scroll_->setRect(
      mirrorInside({rc.right - scroll_->width() - scaled(2), rc.top + scaled(2), rc.right - scaled(2), rc.bottom - scaled(2)}));
  scrollY_ = scroll_->position();
}

void RichEdit::paint(PaintContext& pc) {
  RECT overlap;
  if (!IntersectRect(&overlap, &pc.clip, &rect_)) return;
  const int saved = SaveDC(pc.dc);
  // Scrolled text outside the control is clipped away; RestoreDC lifts that clip before the bar is
  // drawn on top.
  IntersectClipRect(pc.dc, rect_.left, rect_.top, rect_.right, rect_.bottom);
  Text::paint(pc);
  RestoreDC(pc.dc, saved);
  if (scroll_) scroll_->paint(pc);
}

void RichEdit::event(ControlEvent& ev) {
  // The bar sees each event first; when it takes one, the text follows its position and the links
  // see nothing.
  if (scroll_ && scroll_->event(ev)) {
    scrollY_ = scroll_->position();
    invalidate();
    return;
  }
  Text::event(ev);
}

bool RichEdit::wheel(int delta) {
  if (!scroll_ || !scroll_->active()) return false;
  // One notch of WHEEL_DELTA moves scaled(60) pixels, down for a negative delta; the wheel counts
  // as used even when the position stays.
  if (scroll_->setPosition(scroll_->position() - delta * scaled(60) / WHEEL_DELTA)) {
    scrollY_ = scroll_->position();
    invalidate();
  }
  return true;
}

long Label::accessibleRole() const { return ROLE_SYSTEM_STATICTEXT; }

long RichEdit::accessibleRole() const { return ROLE_SYSTEM_TEXT; }

long RichEdit::accessibleState() const { return STATE_SYSTEM_READONLY; }

bool RichEdit::accessibleValue(std::wstring& value) const {
  // The value is the plain text of the markup, not trimmed as spokenWords would trim it.
  value = plainText(text());
  return true;
}

}  // namespace qvui
