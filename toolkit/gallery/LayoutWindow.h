// A window that is nothing but a layout of the skin archive.
#pragma once

#include <string>

#include "win/WindowBase.h"

namespace gallery {

class LayoutWindow : public qvui::WindowBase {
 public:
  LayoutWindow(std::wstring className, std::wstring layout) : className_(std::move(className)), layout_(std::move(layout)) {}

  // Creates the window, hidden, at this DPI.
  bool open(const wchar_t* title, DWORD style, int dpi);

 protected:
  std::wstring GetWindowClassName() const override { return className_; }
  std::wstring GetSkinFile() const override { return layout_; }

 private:
  std::wstring className_;
  std::wstring layout_;
};

}  // namespace gallery
