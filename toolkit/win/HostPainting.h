// How a window's control tree reaches the screen: invalidation, double-buffered painting,
// the one-shot redraw of per-pixel transparent (layered) windows, and the keyboard focus
// mark every control draws the same way.
#pragma once

#include <windows.h>

#include "win/GdiHandles.h"

namespace qvui {

class ControlHost;
struct PaintContext;

class HostPainting {
 public:
  explicit HostPainting(ControlHost& host) : host_(host) {}
  HostPainting(const HostPainting&) = delete;
  HostPainting& operator=(const HostPainting&) = delete;

  void invalidate(const RECT& rc);
  // Paints the tree into `dc`, whose origin is the client area's top-left.
  void render(HDC dc, const RECT& area, bool opaque);
  void drawFocusMark(PaintContext& pc, const RECT& rc) const;
  // WM_PAINT, WM_ERASEBKGND and the layered redraw; true when handled.
  bool handleMessage(UINT msg, LRESULT& result);

 private:
  void paintWindow();
  void updateLayered();

  ControlHost& host_;
  bool layeredPending_ = false;
  Dib backBuffer_;
};

}  // namespace qvui
