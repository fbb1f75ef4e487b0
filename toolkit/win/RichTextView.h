// Lays out and draws one control's text (plain or marked up) with the window's fonts:
// wrapping, alignment, colours, underlines and the rectangles of links.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/Markup.h"
#include "core/TextFlow.h"
#include "win/Control.h"

namespace qvui {

class FontTable;

struct TextStyle {
  int font = -1;
  std::uint32_t color = 0xFF000000;
  int align = 0;          // 0 left, 1 centre, 2 right
  bool vcenter = true;    // single lines centred vertically; wrapped text starts at the top
  bool wrap = false;
  bool markup = false;
  std::wstring face;      // family replacing the fonts' own, for scripts they lack
  // Data rather than words (a path, an address): it reads left to right from the left
  // edge, in a mirrored window too.
  bool leftToRight = false;
};

class RichTextView {
 public:
  // Recomputes the lines when the text, the width or the scale changed.
  void update(const std::wstring& text, const TextStyle& style, FontTable& fonts, int width, int dpi);
  const FlowResult& flow() const { return flow_; }
  int linkCount() const { return static_cast<int>(markup_.links.size()); }

  // Draws the text into `area`, shifted up by `scrollY`; `hotLink` is drawn in the hover
  // colour. Records where each link landed.
  void draw(PaintContext& pc, const RECT& area, const TextStyle& style, int scrollY, int hotLink, bool gdiplusText);
  // The link under a point, -1 for none (after draw).
  int linkAt(POINT pt) const;
  // Where link `link` was drawn (its first piece; after draw). False when it was not.
  bool linkRect(int link, RECT& rc) const;
  // The words of link `link`.
  std::wstring linkText(int link) const;
  // Whether the text needs more room than `area` gives it.
  bool overflows(const RECT& area) const;

 private:
  struct LinkBox {
    RECT rect;
    int link;
  };
  std::wstring text_;
  TextStyle style_;
  int width_ = -1, dpi_ = 0;
  FontTable* fonts_ = nullptr;
  MarkupText markup_;
  FlowResult flow_;
  std::vector<LinkBox> links_;
};

}  // namespace qvui
