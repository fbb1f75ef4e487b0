// A single-line edit field: the system's edit window does the editing (caret, selection,
// clipboard, input methods); the control draws the skinned frame around it.
#pragma once

#include "win/GdiHandles.h"
#include "win/TextControls.h"

namespace qvui {

class Edit : public Label {
 public:
  Edit();
  ~Edit() override;
  std::wstring_view typeName() const override { return L"Edit"; }
  bool setAttribute(std::string_view name, std::string_view value) override;
  void attach(ControlHost* host, Container* parent) override;
  bool takesMouse() const override { return true; }
  bool takesFocus() const override { return true; }

  const std::wstring& text() const override;
  void setText(std::wstring text) override;
  void setEnabled(bool enabled) override;
  void syncChildWindow() override;
  void event(ControlEvent& ev) override;
  bool childMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  HWND editWindow() const { return edit_; }
  bool isReadOnly() const { return readOnly_; }
  void coloursChanged() override;

  // Its text is its value; named by the static text before it.
  bool accessibleExposed() const override { return true; }
  long accessibleRole() const override;
  std::wstring accessibleWords() const override { return {}; }
  LabelSide accessibleLabelSide() const override { return LabelSide::Before; }
  long accessibleState() const override;
  bool accessibleValue(std::wstring& value) const override;

 protected:
  void paintStatusImage(PaintContext& pc) override;
  void paintBorder(PaintContext& pc) override;
  // On screen the edit window covers the drawn text; snapshots of the window show it.
  std::wstring displayText() const override { return text(); }

 private:
  HFONT fieldFont();

  HWND edit_ = nullptr;
  std::wstring normalImage_, hotImage_, focusedImage_, disabledImage_;
  std::uint32_t nativeBkColor_ = 0xFFFFFFFF;
  BrushHandle bkBrush_;
  bool readOnly_ = false;
  int maxChars_ = 255;
  bool hot_ = false;
  bool focused_ = false;
  mutable std::wstring cache_;
};

}  // namespace qvui
