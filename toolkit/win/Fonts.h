// A window's font table: fonts by id as the layout declares them, created at the window's
// scale. A family that is not installed is replaced by a near one, so a layout written for
// one system still reads well on another.
#pragma once

#include <windows.h>

#include <map>
#include <string>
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
  void define(int id, const FontSpec& spec);
  void setDefault(int id) { defaultId_ = id; }
  bool has(int id) const { return specs_.count(id) != 0; }
  int nextFreeId() const;
  void setDpi(int dpi);

  // The font of that id (the default font for an unknown id or -1), with the given extras
  // added to its own style.
  HFONT get(int id, bool bold = false, bool italic = false, bool underline = false);
  // Line metrics of that font.
  TEXTMETRICW metrics(int id);

 private:
  FontSpec specFor(int id) const;
  std::map<int, FontSpec> specs_;
  int defaultId_ = -1;
  int dpi_ = 96;
  std::map<std::tuple<int, bool, bool, bool>, FontHandle> cache_;
  std::map<int, TEXTMETRICW> metrics_;
};

// The installed family to use for a face name: the face itself when installed, else the
// first installed one of a list of look-alikes.
std::wstring resolveFontFace(const std::wstring& face);

}  // namespace qvui
