// A window's font table: fonts by id as the layout declares them, created at the window's
// scale. A family that is not installed is replaced by a near one, so a layout written for
// one system still reads well on another.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "win/GdiHandles.h"

namespace qvui {

struct FontSpec {
  std::wstring face;
  int size = 12;  // pixels at 96 DPI
  bool bold = false;
  bool italic = false;
  bool underline = false;
};

class FontTable {
 public:
  void define(int id, const FontSpec& fontSpec);
  void setDefault(int id) { defaultId_ = id; }
  bool has(int id) const { return specs_.count(id) != 0; }
  int nextFreeId() const;
  void setDpi(int dpi);

  // The font of that id (the default font for an unknown id or -1), with the given extras
  // added to its own style.
  // A non-empty `face` replaces the family (same size and style): text in a script the
  // family lacks.
  HFONT get(int id, bool bold = false, bool italic = false, bool underline = false, const std::wstring& face = {});
  // An installed family that has every character of `text`, when the font of `id` lacks
  // some; empty when that font has them all (or nothing better is installed).
  std::wstring fallbackFace(int id, std::wstring_view text);
  // Line metrics of that font.
  TEXTMETRICW metrics(int id);

 private:
  FontSpec specFor(int id) const;
  std::map<int, FontSpec> specs_;
  int defaultId_ = -1;
  int dpi_ = 96;
  std::map<std::tuple<int, bool, bool, bool, std::wstring>, FontHandle> cache_;
  std::map<std::wstring, std::wstring> fallbacks_;
  std::map<int, TEXTMETRICW> metrics_;
};

// The installed family to use for a face name: the face itself when installed, else the
// first installed one of a list of look-alikes.
std::wstring resolveFontFace(const std::wstring& face);

}  // namespace qvui
