// Renders a window's controls into a PNG file, for tests and for looking at layouts.
#pragma once

#include <string>

namespace qvui {

class WindowBase;

// Draws the window at its current size (animations finished) into `path`. A per-pixel
// transparent window keeps its transparency. False when drawing or writing failed.
bool saveWindowPng(WindowBase& window, const std::wstring& path);

}  // namespace qvui
