// The base of every control: a named rectangle in a tree, with the attributes all controls
// share (size, padding, visibility, colours, background image, border, text, tooltip).
// Sizes in attributes are layout pixels; positions are device pixels of the window's
// client area, so a window at 150 % lays the same tree out half as large again.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Attributes.h"

namespace Gdiplus {
class Graphics;
}

namespace qvui {

class ControlHost;
class Container;

struct PaintContext {
  HDC dc = nullptr;
  Gdiplus::Graphics* graphics = nullptr;
  ControlHost* host = nullptr;
  RECT clip{};
};

// Mouse and keyboard input routed to one control.
struct ControlEvent {
  enum class Type { MouseEnter, MouseLeave, MouseMove, ButtonDown, ButtonUp, DoubleClick, Wheel,
                    KeyDown, Char, SetFocus, KillFocus, Timer };
  Type type;
  POINT pt{};        // client coordinates, for mouse events
  WPARAM key = 0;    // virtual key, character, wheel delta or timer id
  bool repeat = false;  // a key held down: the keyboard's auto-repeat
};

COLORREF toColorRef(std::uint32_t argb);

class Control {
 public:
  Control();
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  virtual std::wstring_view typeName() const { return L"Control"; }

  const std::wstring& name() const { return name_; }
  void setName(std::wstring name) { name_ = std::move(name); }

  // Applies one layout attribute; false when the control does not know it or the value
  // is malformed.
  virtual bool setAttribute(std::string_view name, std::string_view value);

  virtual const std::wstring& text() const { return text_; }
  virtual void setText(std::wstring text);
  const std::wstring& tooltip() const { return tooltip_; }
  void setTooltip(std::wstring tip) { tooltip_ = std::move(tip); }
  // The control whose text names this one for screen readers (a picture button named by
  // a hidden label that takes the language's words); empty: named by its own words.
  const std::wstring& labelledBy() const { return labelledBy_; }

  bool isVisible() const { return visible_; }
  virtual void setVisible(bool visible);
  // Visible itself and within every ancestor (a hidden tab page hides its controls).
  bool isShown() const;
  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled);

  int fixedWidth() const { return width_; }
  int fixedHeight() const { return height_; }
  void setFixedWidth(int w);
  void setFixedHeight(int h);
  const Rect4& padding() const { return padding_; }

  const std::wstring& bkImage() const { return bkImage_; }
  void setBkImage(std::wstring image);
  void setBkColor(std::uint32_t argb);

  // Device-pixel rectangle in the window's client area.
  const RECT& pos() const { return rect_; }
  virtual void setPos(const RECT& rc);

  // Tree.
  Container* parent() const { return parent_; }
  ControlHost* host() const { return host_; }
  virtual void attach(ControlHost* host, Container* parent);
  virtual Control* findByName(std::wstring_view name);
  // The deepest shown control at the point that takes the mouse (nullptr: none).
  virtual Control* hitTest(POINT pt);
  virtual bool takesMouse() const { return false; }
  virtual bool takesFocus() const { return false; }
  virtual bool wantsHandCursor(POINT pt) const { (void)pt; return false; }
  // Controls with several keyboard stops (a text with links): Tab moves within the
  // control while this returns true; entering it starts at the first or last stop.
  virtual bool moveInnerFocus(bool forward) { (void)forward; return false; }
  virtual void enterFocus(bool forward) { (void)forward; }
  // The system's colours changed (high contrast on or off).
  virtual void coloursChanged() {}
  // Lets a running animation reach its end at once (before a snapshot).
  virtual void finishAnimation() {}
  virtual void forEach(const std::function<void(Control&)>& fn);

  // Layout: the size the control wants within `available` (device pixels); 0 in a
  // dimension means "whatever is left".
  virtual SIZE estimate(SIZE available);

  virtual void paint(PaintContext& pc);
  virtual void event(ControlEvent& ev);
  // Mouse wheel over the control; false lets it go on to the parent.
  virtual bool wheel(int delta) { (void)delta; return false; }

  // Keeps a child window (edit field) in step with the control after layout.
  virtual void syncChildWindow() {}
  // Messages a child window sends its parent about itself (WM_COMMAND, WM_CTLCOLOREDIT).
  virtual bool childMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    (void)msg; (void)wParam; (void)lParam; (void)result;
    return false;
  }

  // Text that does not fit the control at its current size (for checking layouts).
  virtual bool textOverflows() const { return false; }

  // Screen readers (MSAA): what the control's kind tells them. The window's accessible
  // object adds what every control shares (shown, enabled, focus, a name given by
  // `labelledby`). Whether the control is a child of that object: by default a picture
  // that says what it shows.
  virtual bool accessibleExposed() const { return !tooltip_.empty(); }
  virtual long accessibleRole() const;  // ROLE_SYSTEM_*
  // The words on the control that name it; empty where its text is its value.
  virtual std::wstring accessibleWords() const;
  // Where the static text stands that names a control without words of its own.
  enum class LabelSide { None, Before, After };
  virtual LabelSide accessibleLabelSide() const { return LabelSide::None; }
  // The STATE_SYSTEM_* flags of the control's kind (hot, pressed, checked, read-only, ...).
  virtual long accessibleState() const { return 0; }
  // False: the control has no value.
  virtual bool accessibleValue(std::wstring& value) const { (void)value; return false; }
  // Empty: the control has no default action.
  virtual std::wstring accessibleDefaultAction() const { return {}; }
  // Carries out the default action; a control without one takes the focus if it can.
  virtual void doAccessibleDefaultAction();

  // Links inside the control's text: each a keyboard stop and a child of the accessible
  // object of its own.
  virtual int linkCount() const { return 0; }
  virtual std::wstring linkText(int link) const { (void)link; return {}; }
  // Where the link was last drawn, in client coordinates; false when it was not.
  virtual bool linkRect(int link, RECT& rc) const { (void)link; (void)rc; return false; }
  // The link that has the focus while the control has it; -1 for none.
  virtual int focusedLink() const { return -1; }
  // What a click on the link does.
  virtual void activateLink(int link) { (void)link; }

  void invalidate();
  void needLayout();
  // Right to left (see ControlHost::mirrored): `r` mirrored inside this control's
  // rectangle, and margins with their sides swapped, when the window is mirrored.
  bool mirrored() const;
  RECT mirrorInside(const RECT& r) const;
  Rect4 sides(const Rect4& margins) const;
  int scaled(int v) const;
  double scale() const;

 protected:
  virtual void paintBackground(PaintContext& pc);
  virtual void paintStatusImage(PaintContext& pc) { (void)pc; }
  virtual void paintText(PaintContext& pc) { (void)pc; }
  virtual void paintBorder(PaintContext& pc);
  // In high contrast: Keep draws the skin's background as it is (pictures); Colour puts the
  // window colour in place of a background colour but keeps a background picture
  // (layouts); Plate fills the control with the window colour, so the text on it stays
  // readable over any picture (controls that show text).
  enum class ContrastBackground { Keep, Colour, Plate };
  virtual ContrastBackground contrastBackground() const { return ContrastBackground::Keep; }
  bool highContrast() const;
  // The focus mark when the control has the focus and the keyboard is in use.
  bool showsFocusMark() const;
  void paintFocusMark(PaintContext& pc, const RECT& rc) const;
  // High contrast: fills `rc` with the window colour inside a frame of `frame`.
  void paintContrastBox(PaintContext& pc, const RECT& rc, COLORREF frame) const;
  bool drawImage(PaintContext& pc, const std::wstring& image, const RECT* rc = nullptr);

  std::wstring name_;
  std::wstring text_;
  std::wstring tooltip_;
  std::wstring labelledBy_;
  bool visible_ = true;
  bool enabled_ = true;
  int width_ = 0, height_ = 0;
  Rect4 padding_;
  RECT rect_{};
  std::uint32_t bkColor_ = 0;
  std::wstring bkImage_;
  Rect4 borderSize_;
  std::uint32_t borderColor_ = 0;
  Container* parent_ = nullptr;
  ControlHost* host_ = nullptr;
};

}  // namespace qvui
