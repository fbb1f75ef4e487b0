/*
 * Implements the base control: it parses attributes into fields, and its setters skip unchanged
 * values before asking the host to repaint, lay out again or raise an accessibility event.
 * Painting runs background, status image, text and border in turn. Scaling, mirroring, colours and
 * invalidation all go through host_. Each falls back to a neutral result (scale 1, no mirroring,
 * nothing done) while the control is not attached. attach sets host and parent, and the destructor
 * reports the control to the host through controlGone.
 */
#include "win/Control.h"

#include <objidl.h>
#include <gdiplus.h>
#include <oleacc.h>

#include <algorithm>

#include "core/Utf8.h"
#include "win/Container.h"
#include "win/ControlHost.h"
#include "win/SpokenText.h"

namespace qvui {

// Drops the alpha byte and moves the 0xAARRGGBB channels into a COLORREF; for example, 0xFF336699
// gives RGB(0x33, 0x66, 0x99).
COLORREF toColorRef(std::uint32_t argb) {
  return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

Control::Control() = default;

Control::~Control() {
  if (host_) host_->controlGone(this);
}

// A known name writes its field and returns true, but numeric, rectangle, bool and colour values
// return the parser's verdict, so a malformed value gives false. An unknown name also gives false,
// which the builder reports as not understood.
bool Control::setAttribute(std::string_view name, std::string_view value) {
  if (name == "name") { name_ = widen(value); return true; }
  if (name == "text") { text_ = widen(value); return true; }
  if (name == "tooltip") { tooltip_ = widen(value); return true; }
  if (name == "labelledby") { labelledBy_ = widen(value); return true; }
  if (name == "width") return parseInt(value, width_);
  if (name == "height") return parseInt(value, height_);
  if (name == "padding") return parseRect(value, padding_);
  if (name == "visible") return parseBool(value, visible_);
  if (name == "enabled") return parseBool(value, enabled_);
  if (name == "bkcolor") return parseColor(value, bkColor_);
  if (name == "bkimage") { bkImage_ = widen(value); return true; }
  if (name == "bordercolor") return parseColor(value, borderColor_);
  // One number is tried first and applies to all four sides, so "2" gives {2,2,2,2}; anything else
  // goes to the four-side rectangle parser.
  if (name == "bordersize") {
    int all = 0;
    if (parseInt(value, all)) {
      borderSize_ = {all, all, all, all};
      return true;
    }
    return parseRect(value, borderSize_);
  }
  return false;
}

// Unchanged text returns early, so no repaint or accessible-name event is raised.
void Control::setText(std::wstring text) {
  if (text == text_) return;
  text_ = std::move(text);
  invalidate();
  if (host_) host_->accessibleNameChanged(this);
}

// Visibility changes the layout and not only pixels, so it requests a layout rather than a
// repaint, then announces show or hide.
void Control::setVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  needLayout();
  if (host_) host_->accessibleEvent(visible ? EVENT_OBJECT_SHOW : EVENT_OBJECT_HIDE, this);
}

// Walks up through parent_ to the root. The control is not shown if it or any ancestor is
// invisible, or if a parent's childShown rejects the child on the path, as an unselected tab page
// is.
bool Control::isShown() const {
  for (const Control* c = this; c; c = c->parent_) {
    if (!c->visible_) return false;
    if (c->parent_ && !c->parent_->childShown(*c)) return false;
  }
  return true;
}

void Control::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  invalidate();
  if (host_) host_->accessibleEvent(EVENT_OBJECT_STATECHANGE, this);
}

// Negative widths are ignored. Zero stays allowed and means whatever space is left.
void Control::setFixedWidth(int w) {
  if (w < 0 || w == width_) return;
  width_ = w;
  needLayout();
}

void Control::setFixedHeight(int h) {
  if (h < 0 || h == height_) return;
  height_ = h;
  needLayout();
}

void Control::setBkImage(std::wstring image) {
  if (image == bkImage_) return;
  bkImage_ = std::move(image);
  invalidate();
}

// No equality check here, so every call repaints.
void Control::setBkColor(std::uint32_t argb) {
  bkColor_ = argb;
  invalidate();
}

void Control::setPos(const RECT& rc) {
  rect_ = rc;
}

void Control::attach(ControlHost* host, Container* parent) {
  host_ = host;
  parent_ = parent;
}

Control* Control::findByName(std::wstring_view name) { return name_ == name ? this : nullptr; }

// Invisible controls and points outside the rectangle miss. A control that does not take the mouse
// returns nullptr even when the point lies inside it.
Control* Control::hitTest(POINT pt) {
  if (!visible_ || !PtInRect(&rect_, pt)) return nullptr;
  return takesMouse() ? this : nullptr;
}

void Control::forEach(const std::function<void(Control&)>& fn) { fn(*this); }

// Scales the fixed layout-pixel size to device pixels and ignores the available size. A zero
// dimension stays 0, meaning whatever is left.
SIZE Control::estimate(SIZE) { return {scaled(width_), scaled(height_)}; }

// Draws nothing when the rectangle misses the clip. The border is drawn last, so it lies over the
// image and text.
void Control::paint(PaintContext& pc) {
  RECT overlap;
  if (!IntersectRect(&overlap, &pc.clip, &rect_)) return;
  paintBackground(pc);
  paintStatusImage(pc);
  paintText(pc);
  paintBorder(pc);
}

void Control::event(ControlEvent&) {}

bool Control::highContrast() const { return host_ && host_->highContrast(); }

bool Control::showsFocusMark() const { return host_ && host_->focused() == this && host_->focusCuesVisible(); }

void Control::paintFocusMark(PaintContext& pc, const RECT& rc) const {
  if (host_) host_->drawFocusMark(pc, rc);
}

// The frame is one scaled pixel thick, at least 1 but at most half the smaller side; with
// scaled(1)=2 on a box 3 pixels high, t is 1. Smoothing is turned off so the fills land on whole
// pixels, then restored.
void Control::paintContrastBox(PaintContext& pc, const RECT& rc, COLORREF frame) const {
  if (!host_) return;
  Gdiplus::Color back, line;
  back.SetFromCOLORREF(host_->colours().window);
  line.SetFromCOLORREF(frame);
  Gdiplus::SolidBrush backBrush(back), lineBrush(line);
  const INT x = rc.left, y = rc.top, w = rc.right - rc.left, h = rc.bottom - rc.top;
  const INT t = std::min<INT>(std::max(1, scaled(1)), std::min(w, h) / 2);
  const Gdiplus::SmoothingMode mode = pc.graphics->GetSmoothingMode();
  pc.graphics->SetSmoothingMode(Gdiplus::SmoothingModeNone);
  pc.graphics->FillRectangle(&backBrush, x, y, w, h);
  // Bands rather than a pen: every side lands inside the rectangle, whole pixels.
  pc.graphics->FillRectangle(&lineBrush, x, y, w, t);
  pc.graphics->FillRectangle(&lineBrush, x, y + h - t, w, t);
  pc.graphics->FillRectangle(&lineBrush, x, y, t, h);
  pc.graphics->FillRectangle(&lineBrush, x + w - t, y, t, h);
  pc.graphics->SetSmoothingMode(mode);
}

// In high contrast, Keep falls through to normal skin painting. Colour fills with the window
// colour only where a background colour is set and still draws the background image. Plate always
// fills with the window colour and draws no image.
void Control::paintBackground(PaintContext& pc) {
  const ContrastBackground contrast = highContrast() ? contrastBackground() : ContrastBackground::Keep;
  if (contrast != ContrastBackground::Keep) {
    if ((bkColor_ >> 24) || contrast == ContrastBackground::Plate) {
      Gdiplus::Color back;
      back.SetFromCOLORREF(host_->colours().window);
      Gdiplus::SolidBrush brush(back);
      pc.graphics->FillRectangle(&brush, static_cast<INT>(rect_.left), static_cast<INT>(rect_.top),
                                 static_cast<INT>(rect_.right - rect_.left), static_cast<INT>(rect_.bottom - rect_.top));
    }
    if (contrast == ContrastBackground::Colour && !bkImage_.empty()) drawImage(pc, bkImage_);
    return;
  }
  // A background colour with alpha 0 counts as unset and paints nothing.
  if (bkColor_ >> 24) {
    Gdiplus::SolidBrush brush(Gdiplus::Color(static_cast<Gdiplus::ARGB>(bkColor_)));
    pc.graphics->FillRectangle(&brush, static_cast<INT>(rect_.left), static_cast<INT>(rect_.top),
                               static_cast<INT>(rect_.right - rect_.left), static_cast<INT>(rect_.bottom - rect_.top));
  }
  if (!bkImage_.empty()) drawImage(pc, bkImage_);
}

// Needs a colour with nonzero alpha and at least one nonzero side. Each side is a scaled band
// inside the rectangle, and fill skips empty or inverted bands, such as a side wider than the
// control.
void Control::paintBorder(PaintContext& pc) {
  if (!(borderColor_ >> 24)) return;
  const Rect4& b = borderSize_;
  if (!b.left && !b.top && !b.right && !b.bottom) return;
  Gdiplus::SolidBrush brush(Gdiplus::Color(static_cast<Gdiplus::ARGB>(borderColor_)));
  const int l = rect_.left, t = rect_.top, r = rect_.right, btm = rect_.bottom;
  auto fill = [&](int x0, int y0, int x1, int y1) {
    if (x1 > x0 && y1 > y0) pc.graphics->FillRectangle(&brush, x0, y0, x1 - x0, y1 - y0);
  };
  fill(l, t, r, t + scaled(b.top));
  fill(l, btm - scaled(b.bottom), r, btm);
  fill(l, t, l + scaled(b.left), btm);
  fill(r - scaled(b.right), t, r, btm);
}

// Uses the paint context's host rather than host_, and draws into rc or the control's own
// rectangle, mirrored when the window is.
bool Control::drawImage(PaintContext& pc, const std::wstring& image, const RECT* rc) {
  if (image.empty() || !pc.host) return false;
  return pc.host->images().draw(*pc.graphics, rc ? *rc : rect_, narrow(image), scale(), pc.host->mirrored());
}

void Control::invalidate() {
  if (host_) host_->invalidate(rect_);
}

void Control::needLayout() {
  if (host_) host_->needLayout();
}

bool Control::mirrored() const { return host_ && host_->mirrored(); }

RECT Control::mirrorInside(const RECT& r) const { return host_ ? host_->mirrorInside(rect_, r) : r; }

Rect4 Control::sides(const Rect4& margins) const { return host_ ? host_->sides(margins) : margins; }

double Control::scale() const { return host_ ? host_->scale() : 1.0; }

int Control::scaled(int v) const { return host_ ? host_->scaled(v) : v; }

long Control::accessibleRole() const { return ROLE_SYSTEM_GRAPHIC; }

std::wstring Control::accessibleWords() const { return spokenWords(text()); }

void Control::doAccessibleDefaultAction() {
  if (takesFocus() && host_) host_->setFocus(this);
}

}  // namespace qvui
