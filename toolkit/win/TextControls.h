// Controls that show text: Label (one line, centred vertically), Text (wrapping, with
// clickable links in its markup) and RichEdit (read-only text that scrolls).
#pragma once

#include <memory>

#include "win/Control.h"
#include "win/RichTextView.h"
#include "win/ScrollBar.h"

namespace qvui {

class Label : public Control {
 public:
  Label();
  std::wstring_view typeName() const override { return L"Label"; }
  bool setAttribute(std::string_view name, std::string_view value) override;
  void setPos(const RECT& rc) override;
  bool textOverflows() const override;
  // The room the text takes as last laid out.
  SIZE textSize() const { return {view_.flow().width, view_.flow().height}; }

  int font() const { return style_.font; }
  void setFont(int id);
  void setTextColor(std::uint32_t argb);

  // Static text, read when it has words.
  bool accessibleExposed() const override { return !text().empty(); }
  long accessibleRole() const override;

 protected:
  void paintText(PaintContext& pc) override;
  RECT textArea() const;
  void relayoutText();
  virtual std::uint32_t currentTextColor() const;
  virtual std::wstring displayText() const { return text_; }
  ContrastBackground contrastBackground() const override {
    return displayText().empty() ? ContrastBackground::Keep : ContrastBackground::Plate;
  }

  TextStyle style_;
  Rect4 textPadding_;
  std::uint32_t disabledTextColor_ = 0xFFA7A6AA;
  RichTextView view_;
  int scrollY_ = 0;
  int hotLink_ = -1;
};

class Text : public Label {
 public:
  Text();
  std::wstring_view typeName() const override { return L"Text"; }
  bool takesMouse() const override;
  // Each link is a keyboard stop; Return or Space follows the focused one.
  bool takesFocus() const override { return linkCount() > 0; }
  bool moveInnerFocus(bool forward) override;
  void enterFocus(bool forward) override;
  bool wantsHandCursor(POINT pt) const override;
  void event(ControlEvent& ev) override;

  int linkCount() const override { return view_.linkCount(); }
  int focusedLink() const override { return focusedLink_; }
  std::wstring linkText(int link) const override { return view_.linkText(link); }
  bool linkRect(int link, RECT& rc) const override { return view_.linkRect(link, rc); }
  // Raises "link" with its index.
  void activateLink(int link) override;

 protected:
  void paintBorder(PaintContext& pc) override;

 private:
  int pressedLink_ = -1;
  int focusedLink_ = 0;
};

class RichEdit : public Text {
 public:
  RichEdit();
  std::wstring_view typeName() const override { return L"RichEdit"; }
  bool setAttribute(std::string_view name, std::string_view value) override;
  void attach(ControlHost* host, Container* parent) override;
  void setPos(const RECT& rc) override;
  void paint(PaintContext& pc) override;
  void event(ControlEvent& ev) override;
  bool wheel(int delta) override;
  bool takesMouse() const override { return true; }
  bool textOverflows() const override { return false; }  // it scrolls
  ScrollBar* scrollBar() const { return scroll_.get(); }

  // Read-only text whose words are its value; named by the static text before it.
  long accessibleRole() const override;
  std::wstring accessibleWords() const override { return {}; }
  LabelSide accessibleLabelSide() const override { return LabelSide::Before; }
  long accessibleState() const override;
  bool accessibleValue(std::wstring& value) const override;

  void setScrollStyle(const std::vector<std::pair<std::string, std::string>>& attrs) { scrollStyle_ = attrs; }

 private:
  std::unique_ptr<ScrollBar> scroll_;
  std::vector<std::pair<std::string, std::string>> scrollStyle_;
};

}  // namespace qvui
