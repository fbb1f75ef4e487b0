/*
 * Wraps marked-up runs into lines of positioned pieces. flowText cuts each text run into units
 * that are never broken between lines and feeds them to a Flow. The Flow appends each unit to the
 * current line, starts a new line when the unit would pass the width, and splits a unit that is
 * too wide for any line. Line breaks, paragraphs and '\n' start lines directly. finishLine fixes a
 * line's height, width and y before the next line begins, and finish closes the last line.
 */
#include "core/TextFlow.h"

#include <algorithm>

#include "platform/Text.h"

namespace qvui {
namespace {

bool isCjk(wchar_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF);
}

// Punctuation that must not start a line.
bool noBreakBefore(wchar_t c) {
  return std::wstring_view(L"、。，．：；？！）」』】〉》・ー,.:;?!)]}%").find(c) != std::wstring_view::npos;
}

// Splits a run into units that may not be broken: a word with its trailing blanks, or a
// single CJK character (with any closing punctuation that follows it).
std::vector<std::wstring_view> units(std::wstring_view s) {
  // For example, "Hello, world" gives "Hello, " and "world", and "日本。" gives "日" and "本。". Each
  // pass takes at least one character, because leading blanks are absorbed by the trailing-blank
  // loop.
  std::vector<std::wstring_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = i;
    if (isCjk(s[j])) {
      ++j;
    } else {
      while (j < s.size() && s[j] != L' ' && !isCjk(s[j])) ++j;
    }
    while (j < s.size() && (s[j] == L' ' || noBreakBefore(s[j]))) ++j;
    out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// Only spaces: a line's trailing tab or line end is drawn.
std::wstring_view trimRight(std::wstring_view s) { return qv::platform::trimRight(s, L" "); }

class Flow {
 public:
  // begin must run before add, newLine or finish, because they all work on result_.lines.back().
  Flow(int maxWidth, const TextMeasurer& m) : max_(maxWidth), m_(m) {}

  void add(std::wstring_view unit, const MarkupStyle& st) {
    // A unit that is nothing but blanks disappears at a line start, so wrapped lines never begin
    // with spaces.
    if (atLineStart()) {
      while (!unit.empty() && unit.front() == L' ') unit.remove_prefix(1);
      if (unit.empty()) return;
    }
    // A unit wraps only when the line already has content. Its own trailing blanks are trimmed
    // before measuring, so a space never pushes a word to the next line.
    if (max_ > 0 && !atLineStart() && widthWith(unit, st, true) > max_) newLine(st);
    // A unit that still does not fit on an empty line is cut by characters instead of being left
    // to overflow.
    if (max_ > 0 && atLineStart() && m_.width(trimRight(unit), st) > max_) {
      splitLongUnit(unit, st);
      return;
    }
    append(unit, st);
  }

  void newLine(const MarkupStyle& st, int gap = 0) {
    finishLine(st);
    nextY_ += gap;
    result_.lines.emplace_back();
    result_.lines.back().y = nextY_;
  }

  FlowResult finish(const MarkupStyle& st) {
    finishLine(st);
    result_.height = nextY_;
    return std::move(result_);
  }

  void begin() { result_.lines.emplace_back(); }

 private:
  bool atLineStart() const { return result_.lines.back().pieces.empty(); }

  // Width of the line once `unit` is appended; the trailing blanks of the line do not count.
  int widthWith(std::wstring_view unit, const MarkupStyle& st, bool trimmed) const {
    const FlowLine& line = result_.lines.back();
    std::wstring tail;
    int x = 0;
    // A unit of the same style merges into the last piece, so the whole merged text is measured
    // from that piece's x rather than adding the widths separately.
    if (!line.pieces.empty() && line.pieces.back().style == st) {
      x = line.pieces.back().x;
      tail = line.pieces.back().text;
    } else if (!line.pieces.empty()) {
      x = line.pieces.back().x + line.pieces.back().width;
    }
    tail.append(unit);
    return x + m_.width(trimmed ? trimRight(tail) : std::wstring_view(tail), st);
  }

  void append(std::wstring_view unit, const MarkupStyle& st) {
    FlowLine& line = result_.lines.back();
    if (!line.pieces.empty() && line.pieces.back().style == st) {
      FlowPiece& p = line.pieces.back();
      p.text.append(unit);
      // The merged piece is measured as one string, not as the sum of its parts.
      p.width = m_.width(p.text, st);
    } else {
      FlowPiece p;
      p.text = std::wstring(unit);
      p.style = st;
      p.x = line.pieces.empty() ? 0 : line.pieces.back().x + line.pieces.back().width;
      p.width = m_.width(p.text, st);
      line.pieces.push_back(std::move(p));
    }
  }

  // This is greedy and puts at least one character on each line, even a character wider than max_.
  // For example, with 10 px per character and max_ 30, "abcdefg" becomes "abc", "def" and "g".
  // Only the final part stays on the current line for the units that follow.
  void splitLongUnit(std::wstring_view unit, const MarkupStyle& st) {
    result_.brokeWord = true;
    std::size_t start = 0;
    while (start < unit.size()) {
      std::size_t n = 1;
      while (start + n < unit.size() && m_.width(unit.substr(start, n + 1), st) <= max_) ++n;
      append(unit.substr(start, n), st);
      start += n;
      if (start < unit.size()) newLine(st);
    }
  }

  void finishLine(const MarkupStyle& st) {
    FlowLine& line = result_.lines.back();
    int h = 0, w = 0;
    // A line is as tall as its tallest style. An empty line, such as one from two {n} in a row,
    // takes the height of the style of the break that ended it.
    for (FlowPiece& p : line.pieces) h = std::max(h, m_.lineHeight(p.style));
    if (!line.pieces.empty()) {
      FlowPiece& last = line.pieces.back();
      const std::wstring_view trimmed = trimRight(last.text);
      // Trailing blanks of the last piece do not count toward the line width. The piece itself
      // keeps them.
      w = last.x + (trimmed.size() == last.text.size() ? last.width : m_.width(trimmed, last.style));
    }
    if (h == 0) h = m_.lineHeight(st);
    line.y = nextY_;
    line.height = h;
    line.width = w;
    result_.width = std::max(result_.width, w);
    nextY_ += h;
  }

  int max_;
  const TextMeasurer& m_;
  FlowResult result_;
  int nextY_ = 0;
};

}  // namespace

FlowResult flowText(const MarkupText& text, int maxWidth, const TextMeasurer& m, int paragraphGap) {
  Flow flow(maxWidth, m);
  flow.begin();
  MarkupStyle last;
  for (const MarkupRun& run : text.runs) {
    last = run.style;
    switch (run.kind) {
      case MarkupRun::Kind::LineBreak: flow.newLine(run.style); break;
      case MarkupRun::Kind::Paragraph: flow.newLine(run.style, paragraphGap); break;
      case MarkupRun::Kind::Text: {
        std::wstring_view rest = run.text;
        // Plain newlines in attribute text count as line breaks too.
        while (true) {
          const std::size_t nl = rest.find(L'\n');
          // substr with npos takes the rest, so text without '\n' is handled in a single pass. For
          // example, "a\nb" flows "a", breaks, then flows "b".
          for (std::wstring_view u : units(rest.substr(0, nl))) flow.add(u, run.style);
          if (nl == std::wstring_view::npos) break;
          flow.newLine(run.style);
          rest.remove_prefix(nl + 1);
        }
        break;
      }
    }
  }
  // The style of the last run sizes a trailing empty line. For text with no runs, the default
  // style gives one line of its height.
  return flow.finish(last);
}

}  // namespace qvui
