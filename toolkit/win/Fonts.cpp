/*
 * Picks installed font families and builds a window's fonts from declared specs. resolveFontFace
 * keeps the face when it is installed, else the first installed look-alike from a serif or sans
 * list, and remembers the answer per name for the whole process. FontTable::get creates fonts at
 * the table's DPI and caches them by id, added styles and face. define and setDpi empty that cache
 * and the metrics cache. fallbackFace checks text against the font's glyphs and, when some are
 * missing, tries a fixed family list, caching the result per id and text.
 */
#include "win/Fonts.h"

#include <mutex>
#include <string_view>
#include <vector>

namespace qvui {
namespace {

// Any match marks the face found; returning 0 stops the enumeration after it.
int CALLBACK onFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

bool installed(const std::wstring& face) {
  // Names that are empty or too long for the face field with its terminator count as not
  // installed.
  if (face.empty() || face.size() >= LF_FACESIZE) return false;
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  face.copy(lf.lfFaceName, face.size());
  bool found = false;
  HDC dc = GetDC(nullptr);
  EnumFontFamiliesExW(dc, &lf, onFamily, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return found;
}

bool serif(const std::wstring& face) {
  return face == L"Times New Roman" || face == L"batang" || face == L"Batang" || face == L"Georgia";
}

}  // namespace

std::wstring resolveFontFace(const std::wstring& face) {
  // One cache for every table and thread, so the lock is held across the font enumeration too.
  static std::mutex lock;
  static std::map<std::wstring, std::wstring> known;
  std::lock_guard<std::mutex> guard(lock);
  auto it = known.find(face);
  if (it != known.end()) return it->second;

  // The face goes first, so an installed face resolves to itself; fallbackFace relies on this to
  // test installation.
  std::vector<std::wstring> candidates{face};
  if (serif(face)) {
    candidates.insert(candidates.end(), {L"Times New Roman", L"Liberation Serif", L"DejaVu Serif", L"Noto Serif"});
  } else {
    candidates.insert(candidates.end(), {L"Tahoma", L"Segoe UI", L"Microsoft Sans Serif", L"Arial",
                                         L"Liberation Sans", L"DejaVu Sans", L"Noto Sans"});
  }
  // When no candidate is installed, the requested name is kept.
  std::wstring chosen = face;
  for (const std::wstring& c : candidates) {
    if (installed(c)) {
      chosen = c;
      break;
    }
  }
  known.emplace(face, chosen);
  return chosen;
}

void FontTable::define(int id, const FontSpec& fontSpec) {
  specs_[id] = fontSpec;
  cache_.clear();
  metrics_.clear();
}

int FontTable::nextFreeId() const {
  // Lowest unused id: with 0, 1 and 3 defined it returns 2.
  int id = 0;
  while (specs_.count(id)) ++id;
  return id;
}

void FontTable::setDpi(int dpi) {
  if (dpi == dpi_) return;
  dpi_ = dpi;
  cache_.clear();
  metrics_.clear();
}

FontSpec FontTable::specFor(int id) const {
  auto it = specs_.find(id);
  // An unknown id falls back to the default, then the lowest defined id, then Tahoma at 12.
  if (it == specs_.end()) it = specs_.find(defaultId_);
  if (it == specs_.end()) it = specs_.begin();
  if (it == specs_.end()) return FontSpec{L"Tahoma", 12};
  return it->second;
}

HFONT FontTable::get(int id, bool bold, bool italic, bool underline, const std::wstring& faceOverride) {
  if (!specs_.count(id)) id = defaultId_;
  const auto key = std::make_tuple(id, bold, italic, underline, faceOverride);
  auto it = cache_.find(key);
  if (it != cache_.end()) return it->second.get();
  const FontSpec fontSpec = specFor(id);
  const std::wstring face = faceOverride.empty() ? resolveFontFace(fontSpec.face) : faceOverride;
  LOGFONTW lf{};
  // A negative height asks for character height in pixels: size 12 at 144 DPI gives -18.
  lf.lfHeight = -MulDiv(fontSpec.size, dpi_, 96);
  lf.lfWeight = (fontSpec.bold || bold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (fontSpec.italic || italic) ? TRUE : FALSE;
  lf.lfUnderline = (fontSpec.underline || underline) ? TRUE : FALSE;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = CLEARTYPE_QUALITY;
  // The family hint follows the declared face even when the face is replaced.
  lf.lfPitchAndFamily = static_cast<BYTE>(serif(fontSpec.face) ? FF_ROMAN : FF_SWISS);
  face.copy(lf.lfFaceName, std::min<std::size_t>(face.size(), LF_FACESIZE - 1));
  HFONT font = CreateFontIndirectW(&lf);
  return cache_.emplace(key, FontHandle(font)).first->second.get();
}

namespace {

bool hasAll(HDC dc, HFONT font, std::wstring_view text) {
  SelectObjectScope sel(dc, font);
  std::vector<WORD> glyphs(text.size());
  if (GetGlyphIndicesW(dc, text.data(), static_cast<int>(text.size()), glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS) ==
      GDI_ERROR)
    return true;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (glyphs[i] == 0xFFFF && text[i] > L' ' && !(text[i] >= 0x200B && text[i] <= 0x200F)) return false;
  return true;
}

}  // namespace

std::wstring FontTable::fallbackFace(int id, std::wstring_view text) {
  bool plain = true;
  for (wchar_t c : text)
    if (c >= 0x0370) plain = false;
  if (plain) return {};
  const std::wstring key = std::to_wstring(id) + L"|" + std::wstring(text);
  auto it = fallbacks_.find(key);
  if (it != fallbacks_.end()) return it->second;
  std::wstring chosen;
  WindowDc dc(nullptr);
  if (!hasAll(dc.get(), get(id), text)) {
    // Families with Latin letters too, so a mixed sentence stays in one font and keeps
    // its reading order.
    static const wchar_t* const kFallbacks[] = {L"Microsoft YaHei", L"Meiryo UI", L"Malgun Gothic", L"Segoe UI",
                                                L"Arial", L"Noto Sans CJK SC", L"Noto Sans CJK JP", L"DejaVu Sans",
                                                L"Noto Sans"};
    for (const wchar_t* face : kFallbacks) {
      if (resolveFontFace(face) != face) continue;  // not installed
      if (hasAll(dc.get(), get(id, false, false, false, face), text)) {
        chosen = face;
        break;
      }
    }
  }
  // The key holds the whole text, so the cache is dropped at once past 512 entries.
  if (fallbacks_.size() > 512) fallbacks_.clear();
  fallbacks_[key] = chosen;
  return chosen;
}

TEXTMETRICW FontTable::metrics(int id) {
  if (!specs_.count(id)) id = defaultId_;
  auto it = metrics_.find(id);
  if (it != metrics_.end()) return it->second;
  TEXTMETRICW tm{};
  HDC dc = GetDC(nullptr);
  {
    SelectObjectScope sel(dc, get(id));
    GetTextMetricsW(dc, &tm);
  }
  ReleaseDC(nullptr, dc);
  metrics_[id] = tm;
  return tm;
}

}  // namespace qvui
