// The list window a combo opens below itself.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include "win/Tooltip.h"

namespace qvui {

class AccessibleComboList;
class Combo;

class ComboPopup {
 public:
  // Creates and shows the window; the object deletes itself when the window is destroyed.
  static ComboPopup* open(Combo& combo);
  HWND hwnd() const { return hwnd_; }
  void close();

  // What screen readers ask about: the combo, the item under the keyboard or the mouse
  // (-1: none), where an item is in the client area, and which item is at a point.
  Combo& combo() const { return combo_; }
  int hot() const { return hot_; }
  RECT itemRect(int index) const;
  int itemAt(POINT pt) const;
  void setHot(int index);

 private:
  explicit ComboPopup(Combo& combo);
  ~ComboPopup();
  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam);
  void paint();
  void choose(int index);
  // Tells screen readers which item has the focus now.
  void focusEvent() const;

  Combo& combo_;
  HWND hwnd_ = nullptr;
  int hot_ = -1;
  int scroll_ = 0;
  bool closing_ = false;
  Tooltip tooltip_;
  // Made at the first request; cut off when the window goes, since a screen reader may
  // hold it longer.
  Microsoft::WRL::ComPtr<AccessibleComboList> accessible_;
};

}  // namespace qvui
