// The rich-text markup of labels, licence texts and language files:
//   {f n}..{/f} font id n of the window's font table   {c #rrggbb}..{/c} colour
//   {a}..{/a} or {a target}..{/a} link                  {u}..{/u} underline
//   {b}..{/b} bold   {i}..{/i} italic                   {n} line break   {p} paragraph
// A closing tag without its opening one is ignored (shipped texts close colours they never
// opened); anything else in braces that is not a tag stays literal text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvui {

struct MarkupStyle {
  int font = -1;              // -1: the control's own font
  bool hasColor = false;
  std::uint32_t color = 0;    // 0xAARRGGBB
  bool underline = false;
  bool bold = false;
  bool italic = false;
  int link = -1;              // index into MarkupText::links, -1 outside links

  bool operator==(const MarkupStyle& o) const {
    return font == o.font && hasColor == o.hasColor && (!hasColor || color == o.color) &&
           underline == o.underline && bold == o.bold && italic == o.italic && link == o.link;
  }
  bool operator!=(const MarkupStyle& o) const { return !(*this == o); }
};

struct MarkupRun {
  enum class Kind { Text, LineBreak, Paragraph };
  Kind kind = Kind::Text;
  std::wstring text;          // empty for breaks
  MarkupStyle style;
};

struct MarkupText {
  std::vector<MarkupRun> runs;
  std::vector<std::wstring> links;  // target of each link, empty when {a} had none

  // The text without tags; breaks become '\n'.
  std::wstring plain() const;
};

MarkupText parseMarkup(std::wstring_view text);

}  // namespace qvui
