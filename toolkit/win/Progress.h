// A horizontal (or vertical) progress bar: a track image and a fore image over the part
// the value fills.
#pragma once

#include "win/TextControls.h"

namespace qvui {

class Progress : public Label {
 public:
  std::wstring_view typeName() const override { return L"Progress"; }
  bool setAttribute(std::string_view name, std::string_view value) override;
  int value() const { return value_; }
  void setValue(int value);
  int minValue() const { return min_; }
  int maxValue() const { return max_; }

  // Its value: the percentage done.
  bool accessibleExposed() const override { return true; }
  long accessibleRole() const override;
  long accessibleState() const override;
  bool accessibleValue(std::wstring& value) const override;

 protected:
  void paintStatusImage(PaintContext& pc) override;

 private:
  int min_ = 0, max_ = 100, value_ = 0;
  bool horizontal_ = true;
  std::wstring foreImage_;
};

}  // namespace qvui
