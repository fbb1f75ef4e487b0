// A drop-down list of list-label items. Items may be hidden (they are skipped by the list
// and the arrow keys but can still be selected by code) and carry tooltips.
#pragma once

#include "win/Container.h"
#include "win/TextControls.h"

namespace qvui {

class ComboPopup;

class ListLabelElement : public Label {
 public:
  std::wstring_view typeName() const override { return L"ListLabelElement"; }
  bool setAttribute(std::string_view name, std::string_view value) override;
  bool isSelected() const { return selected_; }
  void setSelectedFlag(bool s) { selected_ = s; }
  // Read through the combo's value and its list, not on its own.
  bool accessibleExposed() const override { return false; }

 private:
  bool selected_ = false;
};

struct ComboItemStyle {
  int font = -1;
  std::uint32_t textColor = 0xFF000000;
  std::uint32_t selectedTextColor = 0;
  std::uint32_t hotBkColor = 0xFFE8F4FF;
  std::uint32_t selectedBkColor = 0xFFD3E9FD;
  Rect4 textPadding{4, 0, 4, 0};
  std::uint32_t dropBkColor = 0xFFFFFFFF;
  std::uint32_t dropBorderColor = 0xFF999999;
  int dropBorder = 1;
  int dropHeight = 150;
};

class Combo : public Container {
 public:
  Combo();
  ~Combo() override;
  std::wstring_view typeName() const override { return L"Combo"; }
  bool setAttribute(std::string_view name, std::string_view value) override;
  bool childShown(const Control& child) const override { (void)child; return false; }
  void setPos(const RECT& rc) override;
  Control* hitTest(POINT pt) override;
  bool takesMouse() const override { return true; }
  bool takesFocus() const override { return true; }
  void paint(PaintContext& pc) override;
  void event(ControlEvent& ev) override;
  bool textOverflows() const override;

  int itemCount() const { return static_cast<int>(count()); }
  ListLabelElement* item(int i) const;
  int selectedIndex() const { return selected_; }
  // Selects item `index` (hidden ones too). A change raises "itemselect" at once, with
  // the new index in wParam and the old one in lParam. False for an index out of range.
  bool selectItem(int index, bool takeFocus = false);
  // The next visible item after (or before) `from`, -1 when there is none.
  int nextVisible(int from, int step) const;

  bool dropDownOpen() const { return popup_ != nullptr; }
  void openDropDown();
  void closeDropDown();
  HWND dropDownWindow() const;
  const ComboItemStyle& itemStyle() const { return itemStyle_; }

  // Its chosen item is its value; named by the static text before it.
  bool accessibleExposed() const override { return true; }
  long accessibleRole() const override;
  std::wstring accessibleWords() const override { return {}; }
  LabelSide accessibleLabelSide() const override { return LabelSide::Before; }
  long accessibleState() const override;
  bool accessibleValue(std::wstring& value) const override;
  std::wstring accessibleDefaultAction() const override { return dropDownOpen() ? L"Close" : L"Open"; }
  void doAccessibleDefaultAction() override;

 private:
  friend class ComboPopup;
  void popupGone();
  std::wstring normalImage_, hotImage_, pushedImage_, disabledImage_;
  ComboItemStyle itemStyle_;
  int selected_ = -1;
  bool hot_ = false;
  ComboPopup* popup_ = nullptr;
  TextStyle textStyle_;
  Rect4 textPadding_;
  RichTextView view_;
};

}  // namespace qvui
