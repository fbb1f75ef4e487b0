/*
 * Builds the one 32-bit top-down pixel format every Dib uses and creates a DIB section in it,
 * keeping the bitmap, its pixel pointer and its size together.
 */
#include "win/GdiHandles.h"

namespace qvui {

BITMAPINFO Dib::format(int width, int height) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = width;
  // A negative height makes rows run top-down, so row 0 of bits_ is the image's top row.
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  return bi;
}

bool Dib::create(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  BITMAPINFO bi = format(width, height);
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bmp) return false;
  // reset deletes any earlier bitmap, so create can be called again to resize.
  bitmap_.reset(bmp);
  bits_ = bits;
  width_ = width;
  height_ = height;
  return true;
}

}  // namespace qvui
