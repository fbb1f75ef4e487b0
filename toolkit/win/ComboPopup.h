// The list window a combo opens below itself.
#pragma once

#include <windows.h>

#include "win/Tooltip.h"

namespace qvui {

class Combo;

class ComboPopup {
 public:
  // Creates and shows the window; the object deletes itself when the window is destroyed.
  static ComboPopup* open(Combo& combo);
  HWND hwnd() const { return hwnd_; }
  void close();

 private:
  explicit ComboPopup(Combo& combo) : combo_(combo) {}
  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam);
  void paint();
  int itemAt(POINT pt) const;
  RECT itemRect(int index) const;
  void choose(int index);
  void setHot(int index);

  Combo& combo_;
  HWND hwnd_ = nullptr;
  int hot_ = -1;
  int scroll_ = 0;
  bool closing_ = false;
  Tooltip tooltip_;
};

}  // namespace qvui
