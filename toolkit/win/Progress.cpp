#include "win/Progress.h"

#include <algorithm>

#include "core/Utf8.h"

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
  value = std::clamp(value, min_, std::max(min_, max_));
  if (value == value_) return;
  value_ = value;
  invalidate();
}

void Progress::paintStatusImage(PaintContext& pc) {
  if (max_ <= min_ || foreImage_.empty()) return;
  const int v = std::clamp(value_, min_, max_);
  RECT filled = rect_;
  if (horizontal_) filled.right = rect_.left + static_cast<int>(static_cast<long long>(rect_.right - rect_.left) * (v - min_) / (max_ - min_));
  else filled.top = rect_.bottom - static_cast<int>(static_cast<long long>(rect_.bottom - rect_.top) * (v - min_) / (max_ - min_));
  if (filled.right <= filled.left || filled.bottom <= filled.top) return;
  // The fore image is stretched over the part of the bar the value fills.
  drawImage(pc, foreImage_, &filled);
}

}  // namespace qvui
