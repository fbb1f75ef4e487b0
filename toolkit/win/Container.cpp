/*
 * Implements the base for controls that own children: it hit-tests and paints them inside an inset
 * area, with an optional vertical scroll bar whose position shifts the layout. VerticalLayout and
 * HorizontalLayout split the inner area among visible children. Children with an estimated size
 * keep it; the rest share what is left equally, and the last of them gets the remainder. TabLayout
 * gives every child the whole inner area but shows only selected_; on a change it can slide the
 * new page up over timer frames. ClipScope saves and restores both GDI and GDI+ clip state around
 * drawing.
 */
#include "win/Container.h"

#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>

#include "win/ControlHost.h"

namespace qvui {
namespace {

constexpr UINT kAnimationTimer = 1;
constexpr int kAnimationFrames = 8;
constexpr UINT kAnimationFrameMs = 25;

// Clips GDI and GDI+ drawing to a rectangle until the end of the scope.
class ClipScope {
 public:
  // Both states are saved before the clip is narrowed. The destructor restores them, so nested
  // scopes unwind in order.
  ClipScope(PaintContext& pc, const RECT& rc) : pc_(pc), saved_(SaveDC(pc.dc)), state_(pc.graphics->Save()) {
    IntersectClipRect(pc.dc, rc.left, rc.top, rc.right, rc.bottom);
    pc.graphics->SetClip(Gdiplus::Rect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top), Gdiplus::CombineModeIntersect);
  }
  ~ClipScope() {
    pc_.graphics->Restore(state_);
    RestoreDC(pc_.dc, saved_);
  }
  // Copying is disabled because a copy would restore the saved states twice.
  ClipScope(const ClipScope&) = delete;
  ClipScope& operator=(const ClipScope&) = delete;

 private:
  PaintContext& pc_;
  int saved_;
  Gdiplus::GraphicsState state_;
};

}  // namespace

bool Container::setAttribute(std::string_view name, std::string_view value) {
  if (name == "inset") return parseRect(value, inset_);
  if (name == "vscrollbar") {
    bool on = false;
    if (!parseBool(value, on)) return false;
    // Turning the bar on keeps an existing bar; turning it off destroys it.
    if (on && !scroll_) scroll_ = std::make_unique<ScrollBar>(*this);
    if (!on) scroll_.reset();
    return true;
  }
  // Accepted for compatibility with layouts written for wider toolkits; no effect here.
  if (name == "childpadding") return true;
  return Control::setAttribute(name, value);
}

void Container::add(std::unique_ptr<Control> child) {
  // The child learns its host and parent before it is stored.
  child->attach(host_, this);
  children_.push_back(std::move(child));
  needLayout();
}

int Container::indexOf(const Control* c) const {
  for (std::size_t i = 0; i < children_.size(); ++i)
    if (children_[i].get() == c) return static_cast<int>(i);
  return -1;
}

void Container::attach(ControlHost* host, Container* parent) {
  Control::attach(host, parent);
  // The stored scroll-bar attributes are applied again on every attach.
  if (scroll_)
    for (const auto& [k, v] : scrollStyle_) scroll_->setAttribute(k, v);
  // Children are re-attached so that the whole subtree follows the new host.
  for (auto& c : children_) c->attach(host, this);
}

Control* Container::findByName(std::wstring_view name) {
  // The search is depth-first, tests this control before its children, and returns the first match
  // in child order.
  if (name_ == name) return this;
  for (auto& c : children_)
    if (Control* hit = c->findByName(name)) return hit;
  return nullptr;
}

Control* Container::hitTest(POINT pt) {
  if (!visible_ || !PtInRect(&rect_, pt)) return nullptr;
  // A click on an active bar belongs to the container, not to the child under it.
  if (scroll_ && scroll_->active() && PtInRect(&scroll_->rect(), pt)) return this;
  const RECT in = innerRect();
  if (PtInRect(&in, pt)) {
    // Later children paint on top, so they are tested first.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
      if (!childShown(**it)) continue;
      if (Control* hit = (*it)->hitTest(pt)) return hit;
    }
  }
  // A point in the container that misses every child falls to the container only if it takes the
  // mouse.
  return takesMouse() ? this : nullptr;
}

// Visits this control, then each child subtree in order.
void Container::forEach(const std::function<void(Control&)>& fn) {
  fn(*this);
  for (auto& c : children_) c->forEach(fn);
}

RECT Container::innerRect() const {
  const Rect4 inset = sides(inset_);
  RECT in{rect_.left + scaled(inset.left), rect_.top + scaled(inset.top), rect_.right - scaled(inset.right),
          rect_.bottom - scaled(inset.bottom)};
  // An inset larger than the control collapses the rect to zero size instead of inverting it.
  if (in.right < in.left) in.right = in.left;
  if (in.bottom < in.top) in.bottom = in.top;
  return in;
}

RECT Container::mirrorIn(const RECT& area, const RECT& r) const { return host_ ? host_->mirrorInside(area, r) : r; }

void Container::paintChildren(PaintContext& pc, const RECT& clip) {
  RECT area;
  // Children are clipped to the given rect within the current clip. pc.clip is narrowed while they
  // paint and restored afterwards.
  if (!IntersectRect(&area, &clip, &pc.clip)) return;
  ClipScope scope(pc, area);
  const RECT outer = pc.clip;
  pc.clip = area;
  for (auto& c : children_) {
    if (!c->isVisible() || !childShown(*c)) continue;
    c->paint(pc);
  }
  pc.clip = outer;
}

void Container::paint(PaintContext& pc) {
  RECT overlap;
  if (!IntersectRect(&overlap, &pc.clip, &rect_)) return;
  paintBackground(pc);
  paintChildren(pc, scroll_ ? RECT{rect_.left, rect_.top, rect_.right, rect_.bottom} : rect_);
  // The bar is painted after the children, so it lies over them.
  if (scroll_) scroll_->paint(pc);
  paintBorder(pc);
}

void Container::event(ControlEvent& ev) {
  // The scroll bar gets each event first.
  if (scroll_ && scroll_->event(ev)) return;
  Control::event(ev);
}

bool Container::wheel(int delta) {
  if (!scroll_ || !scroll_->active()) return false;
  // One notch (delta 120) moves 60 scaled pixels, and a positive delta scrolls up. At 100%
  // scaling, delta -240 adds 120 to the position. The wheel counts as handled whenever the bar is
  // active.
  if (scroll_->setPosition(scroll_->position() - delta * scaled(60) / WHEEL_DELTA)) needLayout();
  return true;
}

void Container::scrollTo(int y) {
  if (scroll_ && scroll_->setPosition(y)) needLayout();
}

SIZE VerticalLayout::estimate(SIZE available) { return Control::estimate(available); }

void VerticalLayout::setPos(const RECT& rc) {
  Control::setPos(rc);
  RECT in = innerRect();
  // When a scroll bar exists, place runs twice: first only to measure contentHeight_ for the bar's
  // range, then to position the children.
  auto place = [&](const RECT& area, bool apply) {
    const int width = area.right - area.left, height = area.bottom - area.top;
    int fixed = 0, autos = 0;
    std::vector<SIZE> sizes(children_.size());
    for (std::size_t i = 0; i < children_.size(); ++i) {
      Control& c = *children_[i];
      if (!c.isVisible()) continue;
      const Rect4& p = c.padding();
      sizes[i] = c.estimate({width - scaled(p.left) - scaled(p.right), height});
      // An estimated height of zero or less marks a child that shares the leftover height. The
      // padding of every visible child counts as fixed.
      if (sizes[i].cy > 0) fixed += sizes[i].cy; else ++autos;
      fixed += scaled(p.top) + scaled(p.bottom);
    }
    // For example, height 101 with 40 fixed and three sharing children gives left 61, share 20 and
    // remainder 1, which goes to the last of them.
    const int left = std::max(0, height - fixed);
    const int share = autos ? left / autos : 0;
    int remainder = autos ? left - share * autos : 0;
    // When some children share, the content fills exactly the area whenever the fixed part fits.
    // The scroll range then exceeds the view only when fixed content overflows.
    contentHeight_ = fixed + (autos ? left : 0);
    if (!apply) return;
    // Children move up by the scroll position.
    int y = area.top - (scroll_ ? scroll_->position() : 0);
    for (std::size_t i = 0; i < children_.size(); ++i) {
      Control& c = *children_[i];
      if (!c.isVisible()) continue;
      const Rect4& p = c.padding();
      int h = sizes[i].cy;
      if (h <= 0) {
        h = share;
        // autos counts down, so the final sharing child receives the remainder.
        if (--autos == 0) h += remainder;
      }
      const int w = sizes[i].cx > 0 ? sizes[i].cx : width - scaled(p.left) - scaled(p.right);
      const RECT r{area.left + scaled(p.left), y + scaled(p.top), area.left + scaled(p.left) + std::max(0, w),
                   y + scaled(p.top) + h};
      // The rect is mirrored within the area for mirrored windows.
      c.setPos(mirrorIn(area, r));
      y = r.bottom + scaled(p.bottom);
    }
  };
  if (scroll_) {
    place(in, false);
    scroll_->setRange(contentHeight_, in.bottom - in.top);
    if (scroll_->active()) {
      // The bar sits at the container's right edge, outside the inset.
      scroll_->setRect(mirrorInside({rect_.right - scroll_->width() - scaled(2), rect_.top + scaled(2),
                                     rect_.right - scaled(2), rect_.bottom - scaled(2)}));
    }
  }
  place(in, true);
}

void HorizontalLayout::setPos(const RECT& rc) {
  Control::setPos(rc);
  const RECT in = innerRect();
  const int width = in.right - in.left, height = in.bottom - in.top;
  int fixed = 0, autos = 0;
  std::vector<SIZE> sizes(children_.size());
  for (std::size_t i = 0; i < children_.size(); ++i) {
    Control& c = *children_[i];
    if (!c.isVisible()) continue;
    const Rect4& p = c.padding();
    sizes[i] = c.estimate({width, height - scaled(p.top) - scaled(p.bottom)});
    if (sizes[i].cx > 0) fixed += sizes[i].cx; else ++autos;
    fixed += scaled(p.left) + scaled(p.right);
  }
  // This follows the same split as the vertical layout, applied to widths.
  const int left = std::max(0, width - fixed);
  const int share = autos ? left / autos : 0;
  const int remainder = autos ? left - share * autos : 0;
  int x = in.left;
  for (std::size_t i = 0; i < children_.size(); ++i) {
    Control& c = *children_[i];
    if (!c.isVisible()) continue;
    const Rect4& p = c.padding();
    int w = sizes[i].cx;
    if (w <= 0) {
      w = share;
      if (--autos == 0) w += remainder;
    }
    const int h = sizes[i].cy > 0 ? sizes[i].cy : height - scaled(p.top) - scaled(p.bottom);
    // A negative height is clamped to 0.
    const RECT r{x + scaled(p.left), in.top + scaled(p.top), x + scaled(p.left) + w, in.top + scaled(p.top) + std::max(0, h)};
    c.setPos(mirrorIn(in, r));
    x = r.right + scaled(p.right);
  }
}

bool TabLayout::setAttribute(std::string_view name, std::string_view value) {
  if (name == "selectedid") return parseInt(value, selected_);
  if (name == "animation_direction") {
    vertical_ = value == "vertical";
    // Only "vertical", "horizontal" and an empty value are accepted; any other value returns false
    // and leaves vertical_ false.
    return vertical_ || value == "horizontal" || value.empty();
  }
  return Container::setAttribute(name, value);
}

// Only the child at selected_ is painted or hit-tested.
bool TabLayout::childShown(const Control& child) const { return indexOf(&child) == selected_; }

void TabLayout::setPos(const RECT& rc) {
  Control::setPos(rc);
  const RECT in = innerRect();
  for (auto& c : children_) {
    const Rect4& p = c->padding();
    // Every page gets the whole inner area minus its own padding.
    c->setPos(mirrorIn(in, {in.left + scaled(p.left), in.top + scaled(p.top), in.right - scaled(p.right),
                            in.bottom - scaled(p.bottom)}));
  }
}

bool TabLayout::selectItem(int index) {
  if (index < 0 || index >= static_cast<int>(children_.size())) return false;
  if (index == selected_) return true;
  animFrom_ = selected_;
  selected_ = index;
  needLayout();
  // The slide runs only for vertical animation in a layout that is shown in a real window;
  // otherwise the switch is immediate.
  if (vertical_ && host_ && host_->hwnd() && isShown()) {
    animStep_ = kAnimationFrames;
    host_->setTimer(this, kAnimationTimer, kAnimationFrameMs);
  }
  invalidate();
  return true;
}

void TabLayout::finishAnimation() {
  if (!animStep_) return;
  animStep_ = 0;
  if (host_) host_->killTimer(this, kAnimationTimer);
  invalidate();
}

void TabLayout::event(ControlEvent& ev) {
  if (ev.type == ControlEvent::Type::Timer && ev.key == kAnimationTimer) {
    // Each tick counts down one step, and the timer stops at zero. The last invalidate repaints
    // the page at rest.
    if (animStep_ > 0 && --animStep_ == 0 && host_) host_->killTimer(this, kAnimationTimer);
    invalidate();
    return;
  }
  Container::event(ev);
}

void TabLayout::paint(PaintContext& pc) {
  if (!animStep_) {
    Container::paint(pc);
    return;
  }
  // The new page slides up from the bottom edge.
  RECT overlap;
  if (!IntersectRect(&overlap, &pc.clip, &rect_)) return;
  paintBackground(pc);
  const int height = rect_.bottom - rect_.top;
  // For example, height 200 with 8 frames: step 8 paints the page 200 pixels down, step 4 paints
  // it 100 down, and step 0 takes the plain Container path.
  const int offset = height * animStep_ / kAnimationFrames;
  ClipScope scope(pc, rect_);
  POINT oldOrigin;
  // The GDI viewport and the GDI+ transform are shifted together, so both kinds of drawing move.
  OffsetViewportOrgEx(pc.dc, 0, offset, &oldOrigin);
  pc.graphics->TranslateTransform(0, static_cast<Gdiplus::REAL>(offset));
  const RECT outer = pc.clip;
  // The clip is shifted back by offset, so children's clip tests run in their own unshifted
  // coordinates.
  pc.clip = {rect_.left, rect_.top - offset, rect_.right, rect_.bottom};
  // Only the new page is drawn during the slide, over the background.
  if (Control* page = at(static_cast<std::size_t>(selected_)); page && page->isVisible()) page->paint(pc);
  pc.clip = outer;
  pc.graphics->TranslateTransform(0, static_cast<Gdiplus::REAL>(-offset));
  SetViewportOrgEx(pc.dc, oldOrigin.x, oldOrigin.y, nullptr);
  paintBorder(pc);
}

}  // namespace qvui
