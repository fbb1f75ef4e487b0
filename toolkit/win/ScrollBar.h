// The vertical scroll bar of a scrolling container or text: a thumb on a track, moved by
// dragging, by clicking the track and by the mouse wheel.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "win/Control.h"

namespace qvui {

class ScrollBar {
 public:
  explicit ScrollBar(Control& owner) : owner_(owner) {}
  bool setAttribute(std::string_view name, std::string_view value);

  int width() const;  // device pixels
  void setRange(int content, int view);
  int range() const { return range_; }
  int position() const { return pos_; }
  bool setPosition(int pos);  // true when it moved
  void setRect(const RECT& rc) { rect_ = rc; }
  const RECT& rect() const { return rect_; }
  bool active() const { return range_ > 0; }

  void paint(PaintContext& pc);
  // Returns true when the event was the bar's.
  bool event(ControlEvent& ev);

 private:
  RECT thumbRect() const;
  Control& owner_;
  int width_ = 8;
  std::wstring normal_, hot_, pushed_;
  RECT rect_{};
  int range_ = 0, view_ = 0, pos_ = 0;
  bool hot_thumb_ = false, dragging_ = false;
  int dragOffset_ = 0;
};

}  // namespace qvui
