/*
 * Reads whether a high-contrast theme is on, and the six system colours such a theme supplies.
 */
#include "win/SystemColours.h"

namespace qvui {

SystemColours SystemColours::fromSystem() {
  SystemColours c;
  HIGHCONTRASTW hc{};
  hc.cbSize = sizeof(hc);
  // If the query fails, highContrast stays false, but the colours are still read.
  c.highContrast = SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(hc), &hc, 0) && (hc.dwFlags & HCF_HIGHCONTRASTON);
  c.windowText = GetSysColor(COLOR_WINDOWTEXT);
  c.window = GetSysColor(COLOR_WINDOW);
  c.highlight = GetSysColor(COLOR_HIGHLIGHT);
  c.highlightText = GetSysColor(COLOR_HIGHLIGHTTEXT);
  c.grayText = GetSysColor(COLOR_GRAYTEXT);
  c.hotLight = GetSysColor(COLOR_HOTLIGHT);
  return c;
}

}  // namespace qvui
