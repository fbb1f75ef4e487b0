// Turns a layout tree into controls. Element names the toolkit does not know, and
// attributes a control does not know, give one log line each and are left out: the rest
// of the window is built all the same.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/LayoutParser.h"
#include "win/Control.h"

namespace qvui {

class FontTable;
class SkinArchive;
struct WindowAttributes;

struct BuiltTree {
  std::unique_ptr<Control> root;
  std::vector<std::string> problems;
};

// `fonts` and `window` receive the Font elements and the Window attributes; either may be
// null for a tree without a window (language files).
BuiltTree buildControls(const LayoutNode& layout, FontTable* fonts, WindowAttributes* window);

// Reads a layout file of the archive into a tree of controls that belongs to no window,
// for reading texts out of it. Null (after logging why) when the file is missing or not
// XML.
std::unique_ptr<Control> loadControlTree(const SkinArchive& skin, std::string_view path);

}  // namespace qvui
