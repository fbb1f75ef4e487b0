// One tooltip for a window: shows a text while the mouse rests on a rectangle.
#pragma once

#include <windows.h>

#include <string>

namespace qvui {

class Tooltip {
 public:
  Tooltip() = default;
  ~Tooltip();
  Tooltip(const Tooltip&) = delete;
  Tooltip& operator=(const Tooltip&) = delete;

  // Empty text hides it. The rectangle is in the owner's client coordinates.
  void show(HWND owner, const RECT& area, const std::wstring& text);
  void hide();
  const std::wstring& text() const { return text_; }

 private:
  HWND tip_ = nullptr;
  HWND owner_ = nullptr;
  std::wstring text_;
};

}  // namespace qvui
