/*
 * Builds a progress bar on top of Label. Attributes set its range, value, orientation and fore
 * image. setValue keeps the value in range and redraws. Painting stretches the fore image over the
 * filled share, or uses system colours in high contrast. Accessibility reports the value as a
 * percentage.
 */
#include "win/Progress.h"

#include <objidl.h>
#include <gdiplus.h>
#include <oleacc.h>

#include <algorithm>

#include "core/Utf8.h"
#include "win/ControlHost.h"

namespace qvui {

bool Progress::setAttribute(std::string_view name, std::string_view value) {
  if (name == "min") return parseInt(value, min_);
  if (name == "max") return parseInt(value, max_);
  if (name == "value") return parseInt(value, value_);
  if (name == "hor") return parseBool(value, horizontal_);
  if (name == "foreimage") { foreImage_ = widen(value); return true; }
  return Label::setAttribute(name, value);
}

void Progress::setValue(int value) {
  // The upper bound is at least min_, so a range with max below min clamps every value to min_ and
  // clamp never gets a reversed range.
  value = std::clamp(value, min_, std::max(min_, max_));
  if (value == value_) return;
  value_ = value;
  invalidate();
  if (host_) host_->accessibleEvent(EVENT_OBJECT_VALUECHANGE, this);
}

void Progress::paintStatusImage(PaintContext& pc) {
  const bool contrast = highContrast();
  if (max_ <= min_ || (foreImage_.empty() && !contrast)) return;
  const int v = std::clamp(value_, min_, max_);
  RECT filled = rect_;
  if (horizontal_) {
    // A mirrored window fills the bar from the right.
    filled.right = rect_.left + static_cast<int>(static_cast<long long>(rect_.right - rect_.left) * (v - min_) / (max_ - min_));
    filled = mirrorInside(filled);
  } else {
    filled.top = rect_.bottom - static_cast<int>(static_cast<long long>(rect_.bottom - rect_.top) * (v - min_) / (max_ - min_));
  }
  if (contrast) {
    // The track in the window colour with a frame, the filled part in the highlight.
    const SystemColours& sys = host_->colours();
    paintContrastBox(pc, rect_, sys.windowText);
    Gdiplus::Color fill;
    fill.SetFromCOLORREF(sys.highlight);
    Gdiplus::SolidBrush fillBrush(fill);
    if (filled.right > filled.left && filled.bottom > filled.top)
      pc.graphics->FillRectangle(&fillBrush, static_cast<INT>(filled.left), static_cast<INT>(filled.top),
                                 static_cast<INT>(filled.right - filled.left), static_cast<INT>(filled.bottom - filled.top));
    return;
  }
  if (filled.right <= filled.left || filled.bottom <= filled.top) return;
  // The fore image is stretched over the part of the bar the value fills.
  drawImage(pc, foreImage_, &filled);
}

long Progress::accessibleRole() const { return ROLE_SYSTEM_PROGRESSBAR; }

long Progress::accessibleState() const { return STATE_SYSTEM_READONLY; }

bool Progress::accessibleValue(std::wstring& value) const {
  const int range = max_ - min_;
  // Integer division truncates, so value 2 of 0..3 reports 66%.
  const int percent = range > 0 ? static_cast<int>(100LL * (value_ - min_) / range) : 0;
  value = std::to_wstring(percent) + L"%";
  return true;
}

}  // namespace qvui
