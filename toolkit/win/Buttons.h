// Clickable controls: Button (four state images), Option (selected state, optionally in a
// group of which one is selected) and CheckBox (an option that toggles).
#pragma once

#include "win/TextControls.h"

namespace qvui {

class Button : public Label {
 public:
  Button();
  std::wstring_view typeName() const override { return L"Button"; }
  bool setAttribute(std::string_view name, std::string_view value) override;
  bool takesMouse() const override { return true; }
  bool takesFocus() const override { return true; }
  void event(ControlEvent& ev) override;
  // What a click does: raises "click". False when the control is disabled.
  virtual bool activate();

  bool isHot() const { return hot_; }
  bool isPushed() const { return pushed_; }

  bool accessibleExposed() const override { return true; }
  long accessibleRole() const override;
  long accessibleState() const override;
  std::wstring accessibleDefaultAction() const override { return L"Press"; }
  // The same "click" as the mouse's; options and check boxes change as on a click.
  void doAccessibleDefaultAction() override { activate(); }

 protected:
  void paintStatusImage(PaintContext& pc) override;
  void paintBorder(PaintContext& pc) override;
  std::uint32_t currentTextColor() const override;
  // In high contrast a push button with a caption is drawn as a system-coloured frame.
  bool drawsContrastFrame() const;

  std::wstring normalImage_, hotImage_, pushedImage_, disabledImage_, focusedImage_;
  std::uint32_t hotTextColor_ = 0, pushedTextColor_ = 0;
  bool hot_ = false, pushed_ = false;
};

class Option : public Button {
 public:
  std::wstring_view typeName() const override { return L"Option"; }
  bool setAttribute(std::string_view name, std::string_view value) override;
  bool activate() override;

  const std::wstring& group() const { return group_; }
  bool isSelected() const { return selected_; }
  // Selecting an option of a group deselects the others of that group. A change raises
  // "selectchanged" from this control, except for an option that leaves a group's
  // selection (only the newly selected one reports).
  void setSelected(bool selected, bool raise = true);

  // A radio button in a group, a check button alone; named by the static text after it.
  long accessibleRole() const override;
  LabelSide accessibleLabelSide() const override { return LabelSide::After; }
  long accessibleState() const override;
  std::wstring accessibleDefaultAction() const override;

 protected:
  void paintStatusImage(PaintContext& pc) override;
  std::wstring group_;
  bool selected_ = false;
  std::wstring selectedImage_, selectedHotImage_;
};

class CheckBox : public Option {
 public:
  std::wstring_view typeName() const override { return L"CheckBox"; }
  bool isChecked() const { return selected_; }
  void setCheck(bool checked, bool raise = true) { setSelected(checked, raise); }

  // A check button, in a group or not.
  long accessibleRole() const override;
  std::wstring accessibleDefaultAction() const override;
};

}  // namespace qvui
