// Everything a window does for its control tree: the window's layout attributes, fonts,
// images, scale and colours; layout; delivering the notifications controls raise. Painting,
// the mouse, the keyboard focus, timers and screen readers each have a part of their own
// (win/Host*.h); the host routes the window's messages to them.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Attributes.h"
#include "win/Fonts.h"
#include "win/HostAccessibility.h"
#include "win/HostFocus.h"
#include "win/HostMouse.h"
#include "win/HostPainting.h"
#include "win/HostTimers.h"
#include "win/Images.h"
#include "win/Notify.h"
#include "win/SystemColours.h"

namespace qvui {

class Control;
struct PaintContext;

struct WindowAttributes {
  Size2 size;              // 0: keep the size the window was created with
  Rect4 sizeBox;           // resize borders, used by windows with a thick frame
  Rect4 caption;           // left, top, right offsets and the height that drags the window
  Size2 roundCorner;
  std::uint32_t linkColor = 0xFF0563C1;
  std::uint32_t linkHoverColor = 0xFFE18407;
  bool layered = false;    // per-pixel transparent window
  bool gdiplusText = false;
};

class ControlHost {
 public:
  explicit ControlHost(NotifyTarget* target);
  ~ControlHost();
  ControlHost(const ControlHost&) = delete;
  ControlHost& operator=(const ControlHost&) = delete;

  void attachWindow(HWND hwnd);
  HWND hwnd() const { return hwnd_; }
  WindowAttributes& attributes() { return attrs_; }
  FontTable& fonts() { return fonts_; }
  ImageRegistry& images() { return images_; }

  int dpi() const { return dpi_; }
  void setDpi(int dpi);
  double scale() const { return dpi_ / 96.0; }
  int scaled(int v) const { return MulDiv(v, dpi_, 96); }

  // Right to left: the window is laid out as its mirror image. Containers place their
  // children from the right, alignments and left/right margins swap, images marked as
  // showing a direction are flipped; texts keep their own reading order, pictures and
  // edit fields (paths, addresses) are not turned round.
  bool mirrored() const { return mirrored_; }
  void setMirrored(bool mirrored);
  // `r` placed inside `outer` as the mirror image of where it stands from outer's left
  // edge (unchanged when the window is not mirrored).
  RECT mirrorInside(const RECT& outer, const RECT& r) const;
  // Margins with their left and right sides swapped in a mirrored window.
  Rect4 sides(const Rect4& margins) const;
  // Alignment 0 left, 1 centre, 2 right, as it stands in a mirrored window.
  int align(int align) const { return mirrored_ ? 2 - align : align; }

  void setRoot(std::unique_ptr<Control> root);
  Control* root() const { return root_.get(); }
  Control* find(std::wstring_view name) const;

  void needLayout();
  void layoutNow();
  void layoutIfPending() {
    if (layoutPending_) layoutNow();
  }
  void invalidate(const RECT& rc) { painting_.invalidate(rc); }
  void invalidateAll();
  // Paints the tree into `dc`, whose origin is the client area's top-left.
  void render(HDC dc, const RECT& area, bool opaque) { painting_.render(dc, area, opaque); }
  // Lets slide animations reach their end at once (before a snapshot).
  void finishAnimations();

  void notify(Control* sender, const wchar_t* type, WPARAM wParam = 0, LPARAM lParam = 0);

  // Window messages for the controls; true when handled, with the result in `result`.
  bool handleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // Whether a client point lies in the caption area and on no control that takes the mouse.
  bool isCaptionPoint(POINT pt) const;
  // The deepest shown control at a client point that takes the mouse (nullptr: none).
  Control* controlAt(POINT pt) const;

  Control* focused() const { return focus_.focused(); }
  void setFocus(Control* c) { focus_.setFocus(c); }
  bool moveFocus(bool forward) { return focus_.moveFocus(forward); }
  bool focusCuesVisible() const { return focus_.cuesVisible(); }
  // A click focuses without the focus mark.
  void hideFocusCues() { focus_.hideCues(); }

  // The controls in the order Tab visits them: shown, enabled, taking the focus.
  std::vector<Control*> focusOrder() const { return focus_.order(); }

  // High contrast: the system's colours, read again when the system says they changed.
  const SystemColours& colours() const { return colours_; }
  bool highContrast() const { return colours_.highContrast; }
  // Uses these colours instead of the system's (tests); nullopt follows the system again.
  void setColoursOverride(std::optional<SystemColours> colours);
  // Asks `source` instead of the system whenever the colours are read (tests); an empty
  // function asks the system again.
  void setColoursSource(std::function<SystemColours()> source);
  void refreshColours();
  // The keyboard focus mark around `rc`: a dotted line readable on light and dark skins,
  // the highlight colour in high contrast.
  void drawFocusMark(PaintContext& pc, const RECT& rc) const { painting_.drawFocusMark(pc, rc); }

  // Screen readers: the child id of a control (0 when it is not exposed) and the events
  // that tell them something changed.
  long accessibleId(const Control* c) const { return accessibility_.childId(c); }
  void accessibleEvent(DWORD event, const Control* c) const { accessibility_.event(event, c); }
  // The text of `c` changed: its name, and the names of the controls it labels.
  void accessibleNameChanged(const Control* c) const { accessibility_.nameChanged(c); }

  bool setTimer(Control* c, UINT id, UINT ms) { return timers_.set(c, id, ms); }
  void killTimer(Control* c, UINT id) { timers_.kill(c, id); }

  // Child windows of controls, so that their notifications reach the control.
  void registerChild(HWND child, Control* c) { children_[child] = c; }
  void unregisterChild(HWND child) { children_.erase(child); }

  // A control is being destroyed: forget every pointer to it.
  void controlGone(Control* c);

 private:
  NotifyTarget* target_;
  HWND hwnd_ = nullptr;
  WindowAttributes attrs_;
  FontTable fonts_;
  ImageRegistry images_;
  int dpi_ = 96;
  bool mirrored_ = false;
  std::unique_ptr<Control> root_;
  bool layoutPending_ = true;
  std::map<HWND, Control*> children_;
  SystemColours colours_ = SystemColours::fromSystem();
  std::function<SystemColours()> coloursSource_;
  HostPainting painting_{*this};
  HostMouse mouse_{*this};
  HostFocus focus_{*this};
  HostTimers timers_{*this};
  HostAccessibility accessibility_{*this};
};

}  // namespace qvui
