// Lays out marked-up text in lines of a given width. Lines break after blanks, around
// CJK characters (which have no blanks between words), and inside a word that is wider
// than the line by itself. Measuring is the caller's: the window layer measures with
// real fonts, tests with a fixed-pitch stand-in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/Markup.h"

namespace qvui {

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  virtual int width(std::wstring_view text, const MarkupStyle& style) const = 0;
  virtual int lineHeight(const MarkupStyle& style) const = 0;
};

struct FlowPiece {
  std::wstring text;
  MarkupStyle style;
  int x = 0;
  int width = 0;
};

struct FlowLine {
  std::vector<FlowPiece> pieces;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct FlowResult {
  std::vector<FlowLine> lines;
  int width = 0;    // widest line
  int height = 0;   // bottom of the last line
  bool brokeWord = false;  // a word had to be split: the width is too small for it
};

// maxWidth <= 0: no wrapping, lines end only at {n} and {p}.
// paragraphGap: extra space after a {p}.
FlowResult flowText(const MarkupText& text, int maxWidth, const TextMeasurer& m, int paragraphGap = 0);

}  // namespace qvui
