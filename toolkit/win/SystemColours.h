// The system's colours for a high-contrast theme. While such a theme is on, texts, the
// backgrounds behind them and focus marks take these instead of the skin's colours, so
// everything stays readable in the user's chosen scheme.
#pragma once

#include <windows.h>

namespace qvui {

struct SystemColours {
  bool highContrast = false;
  COLORREF windowText = RGB(0, 0, 0);
  COLORREF window = RGB(255, 255, 255);
  COLORREF highlight = RGB(0, 120, 215);
  COLORREF highlightText = RGB(255, 255, 255);
  COLORREF grayText = RGB(109, 109, 109);
  COLORREF hotLight = RGB(0, 102, 204);

  // Whether the system reports a high-contrast theme, and its colours.
  static SystemColours fromSystem();
};

// 0xAARRGGBB, opaque, of a system colour.
inline unsigned int opaqueArgb(COLORREF c) {
  return 0xFF000000u | (static_cast<unsigned>(GetRValue(c)) << 16) | (static_cast<unsigned>(GetGValue(c)) << 8) |
         GetBValue(c);
}

}  // namespace qvui
