#include "win/RichTextView.h"

#include <objidl.h>
#include <gdiplus.h>
#include <usp10.h>

#include <algorithm>
#include <vector>

#include "win/ControlHost.h"
#include "win/Fonts.h"

namespace qvui {
namespace {

// Whether a line reads from right to left: its first letter of a strong direction is
// Arabic or Hebrew. In a mirrored window any such letter makes it so: an Arabic sentence
// that opens with the product's Latin name still reads from the right.
bool rightToLeft(const FlowLine& line, bool mirrored) {
  for (const FlowPiece& p : line.pieces)
    for (wchar_t c : p.text) {
      if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF)) return true;
      const bool leftToRightLetter = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') ||
                                     (c >= 0x00C0 && c <= 0x024F) || (c >= 0x0370 && c <= 0x052F) ||
                                     (c >= 0x3040 && c <= 0x9FFF);
      if (leftToRightLetter && !mirrored) return false;
    }
  return false;
}

HFONT fontFor(FontTable& fonts, const MarkupStyle& st, int fallback, const std::wstring& face) {
  return fonts.get(st.font >= 0 ? st.font : fallback, st.bold, st.italic, st.underline, face);
}

bool complexScript(std::wstring_view text) {
  for (wchar_t c : text)
    if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0x0900 && c <= 0x0DFF) || (c >= 0xFB1D && c <= 0xFDFF) ||
        (c >= 0xFE70 && c <= 0xFEFF))
      return true;
  return false;
}

// Width of text as drawn: scripts whose letters join (Arabic) are shaped first, since
// their joined forms are narrower than the letters on their own. Glyph advances are
// summed without the positioning step, which is all the drawing applies as well.
int shapedWidth(HDC dc, std::wstring_view text) {
  const int len = static_cast<int>(text.size());
  std::vector<SCRIPT_ITEM> items(text.size() + 2);
  int count = 0;
  if (FAILED(ScriptItemize(text.data(), len, static_cast<int>(items.size()) - 1, nullptr, nullptr, items.data(), &count)))
    return -1;
  SCRIPT_CACHE cache = nullptr;
  int total = 0;
  for (int i = 0; i < count && total >= 0; ++i) {
    const int start = items[static_cast<std::size_t>(i)].iCharPos;
    const int chars = items[static_cast<std::size_t>(i) + 1].iCharPos - start;
    std::vector<WORD> glyphs(static_cast<std::size_t>(chars) * 3 / 2 + 16), clusters(static_cast<std::size_t>(chars));
    std::vector<SCRIPT_VISATTR> attrs(glyphs.size());
    int shaped = 0;
    if (FAILED(ScriptShape(dc, &cache, text.data() + start, chars, static_cast<int>(glyphs.size()),
                           &items[static_cast<std::size_t>(i)].a, glyphs.data(), clusters.data(), attrs.data(), &shaped))) {
      total = -1;
      break;
    }
    SIZE sz{};
    GetTextExtentPointI(dc, glyphs.data(), shaped, &sz);
    total += sz.cx;
  }
  ScriptFreeCache(&cache);
  return total;
}

int textWidth(HDC dc, std::wstring_view text) {
  if (text.empty()) return 0;
  if (complexScript(text)) {
    const int w = shapedWidth(dc, text);
    if (w >= 0) return w;
  }
  SIZE sz{};
  GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &sz);
  return sz.cx;
}

class GdiMeasurer : public TextMeasurer {
 public:
  GdiMeasurer(FontTable& fonts, int defaultFont, std::wstring face)
      : fonts_(fonts), font_(defaultFont), face_(std::move(face)), dc_(nullptr) {}
  int width(std::wstring_view text, const MarkupStyle& st) const override {
    if (text.empty()) return 0;
    SelectObjectScope sel(dc_.get(), fontFor(fonts_, st, font_, face_));
    return textWidth(dc_.get(), text);
  }
  // Lines keep the spacing of the layout's own font when another family supplies the
  // glyphs, as the system does when it links fonts.
  int lineHeight(const MarkupStyle& st) const override {
    SelectObjectScope sel(dc_.get(), fontFor(fonts_, st, font_, {}));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc_.get(), &tm);
    return tm.tmHeight;
  }

 private:
  FontTable& fonts_;
  int font_;
  std::wstring face_;
  WindowDc dc_;
};

}  // namespace

void RichTextView::update(const std::wstring& text, const TextStyle& style, FontTable& fonts, int width, int dpi) {
  const int wrapWidth = style.wrap ? std::max(1, width) : 0;
  if (fonts_ == &fonts && text == text_ && width_ == wrapWidth && dpi_ == dpi && style.font == style_.font &&
      style.markup == style_.markup && style.wrap == style_.wrap)
    return;
  fonts_ = &fonts;
  text_ = text;
  style_ = style;
  width_ = wrapWidth;
  dpi_ = dpi;
  if (style.markup) {
    markup_ = parseMarkup(text);
  } else {
    markup_ = MarkupText{};
    if (!text.empty()) markup_.runs.push_back({MarkupRun::Kind::Text, text, {}});
  }
  style_.face = fonts.fallbackFace(style.font, markup_.plain());
  GdiMeasurer m(fonts, style.font, style_.face);
  flow_ = flowText(markup_, wrapWidth, m, MulDiv(6, dpi, 96));
}

bool RichTextView::overflows(const RECT& area) const {
  if (flow_.brokeWord || flow_.width > area.right - area.left) return true;
  // The bottom of a line box is mostly descender room; a fifth of it may hang out before
  // any ink is lost.
  const int slack = flow_.lines.empty() ? 0 : flow_.lines.back().height / 5;
  return flow_.height - slack > area.bottom - area.top;
}

int RichTextView::linkAt(POINT pt) const {
  for (const LinkBox& b : links_)
    if (PtInRect(&b.rect, pt)) return b.link;
  return -1;
}

bool RichTextView::linkRect(int link, RECT& rc) const {
  bool found = false;
  for (const LinkBox& b : links_) {
    if (b.link != link) continue;
    if (!found) rc = b.rect;
    else UnionRect(&rc, &rc, &b.rect);
    found = true;
  }
  return found;
}

std::wstring RichTextView::linkText(int link) const {
  std::wstring words;
  for (const MarkupRun& run : markup_.runs)
    if (run.kind == MarkupRun::Kind::Text && run.style.link == link) words += run.text;
  return words;
}

void RichTextView::draw(PaintContext& pc, const RECT& area, const TextStyle& style, int scrollY, int hotLink,
                        bool gdiplusText) {
  links_.clear();
  if (!fonts_ || flow_.lines.empty()) return;
  const int areaW = area.right - area.left, areaH = area.bottom - area.top;
  int top = area.top - scrollY;
  if (style.vcenter && !style.wrap) top += (areaH - flow_.height) / 2;
  const WindowAttributes* attrs = pc.host ? &pc.host->attributes() : nullptr;
  const bool mirrored = pc.host && pc.host->mirrored() && !style.leftToRight;
  pc.graphics->Flush(Gdiplus::FlushIntentionSync);
  SetBkMode(pc.dc, TRANSPARENT);
  const UINT oldAlign = SetTextAlign(pc.dc, TA_BASELINE | TA_LEFT);
  for (const FlowLine& line : flow_.lines) {
    const int y = top + line.y;
    if (y > pc.clip.bottom || y + line.height < pc.clip.top) continue;
    const bool rtl = !style.leftToRight && rightToLeft(line, mirrored);
    // A mirrored window turns every alignment round. Elsewhere right-to-left paragraphs
    // start at the right edge where the layout says "left"; a single line stays next to
    // what the layout puts beside it.
    int align = style.align;
    if (mirrored) align = 2 - style.align;
    else if (rtl && style.align == 0 && flow_.lines.size() > 1) align = 2;
    int x = area.left;
    if (align == 1) x += (areaW - line.width) / 2;
    else if (align == 2) x += areaW - line.width;
    int ascent = 0;
    for (const FlowPiece& p : line.pieces) {
      SelectObjectScope sel(pc.dc, fontFor(*fonts_, p.style, style.font, {}));
      TEXTMETRICW tm{};
      GetTextMetricsW(pc.dc, &tm);
      ascent = std::max(ascent, static_cast<int>(tm.tmAscent));
    }
    for (const FlowPiece& piece : line.pieces) {
      // Right-to-left lines put their first piece at the right; each piece's own letters
      // are ordered by the system when it is drawn.
      FlowPiece p = piece;
      if (rtl) p.x = line.width - piece.x - piece.width;
      std::uint32_t color = p.style.hasColor ? p.style.color : style.color;
      if (p.style.link >= 0 && attrs) {
        if (p.style.link == hotLink) color = attrs->linkHoverColor;
        else if (!p.style.hasColor) color = attrs->linkColor;
      }
      if (pc.host && pc.host->highContrast()) {
        // The system's colours only: the text's own (given by the control) and links.
        color = p.style.link >= 0 ? opaqueArgb(pc.host->colours().hotLight) : style.color;
      }
      HFONT font = fontFor(*fonts_, p.style, style.font, style_.face);
      if (gdiplusText) {
        Gdiplus::Font f(pc.dc, font);
        Gdiplus::SolidBrush brush(Gdiplus::Color(static_cast<Gdiplus::ARGB>(color | 0xFF000000)));
        pc.graphics->SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
        pc.graphics->DrawString(p.text.c_str(), static_cast<INT>(p.text.size()), &f,
                                Gdiplus::PointF(static_cast<Gdiplus::REAL>(x + p.x), static_cast<Gdiplus::REAL>(y)),
                                Gdiplus::StringFormat::GenericTypographic(), &brush);
      } else {
        SelectObjectScope sel(pc.dc, font);
        SetTextColor(pc.dc, toColorRef(color));
        ExtTextOutW(pc.dc, x + p.x, y + ascent, rtl ? ETO_RTLREADING : 0, nullptr, p.text.c_str(),
                    static_cast<UINT>(p.text.size()), nullptr);
      }
      if (p.style.link >= 0) links_.push_back({{x + p.x, y, x + p.x + p.width, y + line.height}, p.style.link});
    }
  }
  SetTextAlign(pc.dc, oldAlign);
}

}  // namespace qvui
