/*
 * Turns text with brace tags into styled runs. parseMarkup finds each {…} pair, passes the text
 * between tags to Builder::text and each tag body to Builder::tag; unrecognised tags and lone
 * braces stay as literal text. Builder keeps stacks for fonts and colours, nesting counters for
 * underline, bold and italic, and the index of the open link. Each run is stamped with the style
 * in force when it is added, adjacent text runs of equal style merge, and link targets collect in
 * links, which runs refer to by index.
 */
#include "core/Markup.h"

#include "core/Attributes.h"
#include "platform/Text.h"

namespace qvui {
namespace {


// Markup arguments are blank-separated on one line: line ends are not blanks here.
std::wstring_view trim(std::wstring_view s) { return qv::platform::trim(s, L" \t"); }

// At most four digits and no sign, so ids run from 0 to 9999.
bool parseFontId(std::wstring_view arg, int& id) {
  arg = trim(arg);
  if (arg.empty() || arg.size() > 4) return false;
  int v = 0;
  for (wchar_t c : arg) {
    if (c < L'0' || c > L'9') return false;
    v = v * 10 + (c - L'0');
  }
  id = v;
  return true;
}

class Builder {
 public:
  explicit Builder(MarkupText& out) : out_(out) {}

  void text(std::wstring_view s) {
    if (s.empty()) return;
    const MarkupStyle st = current();
    if (!out_.runs.empty() && out_.runs.back().kind == MarkupRun::Kind::Text && out_.runs.back().style == st) {
      out_.runs.back().text.append(s);
      return;
    }
    out_.runs.push_back({MarkupRun::Kind::Text, std::wstring(s), st});
  }
  void brk(MarkupRun::Kind kind) { out_.runs.push_back({kind, {}, current()}); }

  // Returns false when the tag is not one of ours, so the caller keeps it as text.
  bool tag(std::wstring_view body) {
    // "c #ff0000" gives name "c" and arg "#ff0000". Only one-character names are tags, so "{font}"
    // stays text.
    const bool closing = !body.empty() && body.front() == L'/';
    if (closing) body.remove_prefix(1);
    const std::size_t space = body.find(L' ');
    const std::wstring_view name = body.substr(0, space);
    const std::wstring_view arg = space == std::wstring_view::npos ? std::wstring_view{} : body.substr(space + 1);
    if (name.size() != 1) return false;
    switch (name[0]) {
      // Closing f and c pop whatever their argument is, and popping an empty stack is still
      // accepted.
      case L'f': return closing ? pop(fonts_) : pushFont(arg);
      case L'c': return closing ? pop(colors_) : pushColor(arg);
      case L'a': return closing ? endLink(arg) : beginLink(arg);
      case L'u': return counter(underline_, closing, arg);
      case L'b': return counter(bold_, closing, arg);
      case L'i': return counter(italic_, closing, arg);
      case L'n':
        // {n} takes no argument and has no closing form.
        if (closing || !trim(arg).empty()) return false;
        brk(MarkupRun::Kind::LineBreak);
        return true;
      case L'p':
        if (closing) return true;  // {/p} closes nothing we keep
        if (!trim(arg).empty()) return false;
        brk(MarkupRun::Kind::Paragraph);
        return true;
      default: return false;
    }
  }

 private:
  template <typename T>
  static bool pop(std::vector<T>& stack) {
    if (!stack.empty()) stack.pop_back();
    return true;
  }
  bool pushFont(std::wstring_view arg) {
    int id = 0;
    if (!parseFontId(arg, id)) return false;
    fonts_.push_back(id);
    return true;
  }
  bool pushColor(std::wstring_view arg) {
    std::uint32_t c = 0;
    if (!parseColor(narrowAscii(trim(arg)), c)) return false;
    colors_.push_back(c);
    return true;
  }
  bool beginLink(std::wstring_view arg) {
    // A nested {a} is refused and stays as literal text. The link index is its position in links.
    if (link_ >= 0) return false;  // links do not nest
    link_ = static_cast<int>(out_.links.size());
    out_.links.emplace_back(trim(arg));
    return true;
  }
  bool endLink(std::wstring_view arg) {
    if (!trim(arg).empty()) return false;
    // {/a} is accepted even when no link is open.
    link_ = -1;
    return true;
  }
  // Nesting counts: in {b}{b}x{/b}y both x and y are bold. Extra closings stop at zero.
  static bool counter(int& depth, bool closing, std::wstring_view arg) {
    if (!trim(arg).empty()) return false;
    if (closing) {
      if (depth > 0) --depth;
    } else {
      ++depth;
    }
    return true;
  }
  static std::string narrowAscii(std::wstring_view s) {
    std::string out;
    // Non-ASCII becomes '?', which parseColor then rejects.
    for (wchar_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
  }
  MarkupStyle current() const {
    MarkupStyle st;
    if (!fonts_.empty()) st.font = fonts_.back();
    if (!colors_.empty()) {
      st.hasColor = true;
      st.color = colors_.back();
    }
    st.underline = underline_ > 0;
    st.bold = bold_ > 0;
    st.italic = italic_ > 0;
    // -1 means the run is not part of a link.
    st.link = link_;
    return st;
  }

  MarkupText& out_;
  std::vector<int> fonts_;
  std::vector<std::uint32_t> colors_;
  int underline_ = 0, bold_ = 0, italic_ = 0;
  int link_ = -1;
};

}  // namespace

// Each line break or paragraph run becomes one '\n'.
std::wstring MarkupText::plain() const {
  std::wstring s;
  for (const MarkupRun& r : runs) {
    if (r.kind == MarkupRun::Kind::Text) s += r.text;
    else s += L'\n';
  }
  return s;
}

MarkupText parseMarkup(std::wstring_view text) {
  MarkupText out;
  Builder b(out);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find(L'{', pos);
    if (open == std::wstring_view::npos) {
      b.text(text.substr(pos));
      break;
    }
    b.text(text.substr(pos, open - pos));
    const std::size_t close = text.find(L'}', open + 1);
    const std::size_t nextOpen = text.find(L'{', open + 1);
    // Another '{' before the next '}' makes this brace literal: "{{b}x" gives text "{" followed by
    // a bold "x".
    if (close == std::wstring_view::npos || (nextOpen != std::wstring_view::npos && nextOpen < close)) {
      b.text(text.substr(open, 1));  // a lone brace
      pos = open + 1;
      continue;
    }
    const std::wstring_view body = text.substr(open + 1, close - open - 1);
    // An unknown tag such as "{x}" is kept whole, braces included.
    if (!b.tag(body)) b.text(text.substr(open, close - open + 1));
    pos = close + 1;
  }
  return out;
}

}  // namespace qvui
