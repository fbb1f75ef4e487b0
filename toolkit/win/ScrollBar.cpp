/*
 * Implements a vertical scroll bar owned by a control. setRange takes content and view sizes and
 * keeps the position between zero and their difference. thumbRect derives the thumb from those
 * values and the track rect. Mouse events drag the thumb or page by one view per track click, then
 * ask the owner to lay out and repaint.
 */
#include "win/ScrollBar.h"

#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>

#include "core/Utf8.h"
#include "win/ControlHost.h"

namespace qvui {

bool ScrollBar::setAttribute(std::string_view name, std::string_view value) {
  if (name == "width") return parseInt(value, width_);
  if (name == "thumbnormalimage") { normal_ = widen(value); return true; }
  if (name == "thumbhotimage") { hot_ = widen(value); return true; }
  if (name == "thumbpushedimage") { pushed_ = widen(value); return true; }
  // Arrow buttons are never shown: the bar is a thumb on a track.
  if (name == "showbutton1" || name == "showbutton2") return true;
  return false;
}

int ScrollBar::width() const { return owner_.scaled(width_); }

void ScrollBar::setRange(int content, int view) {
  view_ = view;
  // Content shorter than the view gives range 0, which makes the bar inactive. The position is
  // clamped again so that shrinking content cannot leave it past the end.
  range_ = std::max(0, content - view);
  pos_ = std::clamp(pos_, 0, range_);
}

bool ScrollBar::setPosition(int pos) {
  pos = std::clamp(pos, 0, range_);
  if (pos == pos_) return false;
  pos_ = pos;
  return true;
}

RECT ScrollBar::thumbRect() const {
  const int track = rect_.bottom - rect_.top;
  if (range_ <= 0 || track <= 0) return rect_;
  const int content = view_ + range_;
  // The thumb's share of the track matches the view's share of the content, but it is never below
  // 24 scaled pixels: a 300-pixel track with view 300 and content 1200 gives 75.
  const int thumb = std::max(owner_.scaled(24), static_cast<int>(static_cast<long long>(track) * view_ / content));
  const int top = rect_.top + static_cast<int>(static_cast<long long>(track - thumb) * pos_ / range_);
  return {rect_.left, top, rect_.right, top + thumb};
}

void ScrollBar::paint(PaintContext& pc) {
  if (!active() || !pc.host) return;
  const RECT thumb = thumbRect();
  const std::wstring& image = dragging_ ? (pushed_.empty() ? normal_ : pushed_) : hot_thumb_ && !hot_.empty() ? hot_ : normal_;
  if (!image.empty() && pc.host->images().draw(*pc.graphics, thumb, narrow(image), pc.host->scale())) return;
  Gdiplus::SolidBrush brush(Gdiplus::Color(160, 0x8B, 0x97, 0xA5));
  pc.graphics->FillRectangle(&brush, static_cast<INT>(thumb.left), static_cast<INT>(thumb.top),
                             static_cast<INT>(thumb.right - thumb.left), static_cast<INT>(thumb.bottom - thumb.top));
}

bool ScrollBar::event(ControlEvent& ev) {
  if (!active()) return false;
  const RECT thumb = thumbRect();
  switch (ev.type) {
    case ControlEvent::Type::ButtonDown:
      if (!PtInRect(&rect_, ev.pt)) return false;
      if (PtInRect(&thumb, ev.pt)) {
        dragging_ = true;
        dragOffset_ = ev.pt.y - thumb.top;
      } else {
        // A click above the thumb pages up by one view height, and a click below it pages down.
        setPosition(pos_ + (ev.pt.y < thumb.top ? -view_ : view_));
        owner_.needLayout();
      }
      owner_.invalidate();
      return true;
    case ControlEvent::Type::MouseMove: {
      const bool hot = PtInRect(&thumb, ev.pt) != FALSE;
      if (hot != hot_thumb_) {
        hot_thumb_ = hot;
        owner_.invalidate();
      }
      if (!dragging_) return false;
      const int track = (rect_.bottom - rect_.top) - (thumb.bottom - thumb.top);
      // Keeps the thumb's top at the grab offset from the pointer, and maps that top over the free
      // track length back to 0..range_.
      if (track > 0 && setPosition(static_cast<int>(static_cast<long long>(ev.pt.y - dragOffset_ - rect_.top) * range_ / track)))
        owner_.needLayout();
      return true;
    }
    case ControlEvent::Type::ButtonUp:
      if (!dragging_) return false;
      dragging_ = false;
      owner_.invalidate();
      return true;
    case ControlEvent::Type::MouseLeave:
      hot_thumb_ = false;
      owner_.invalidate();
      return false;
    default: return false;
  }
}

}  // namespace qvui
