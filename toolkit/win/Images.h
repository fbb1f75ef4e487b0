// A window's images: PNG files of the skin archive, loaded on first use, and bitmaps that
// code registers under a name. Both are drawn by image string (see core/ImageString.h).
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <tuple>
#include <string>
#include <string_view>

#include "core/ImageString.h"
#include "win/GdiHandles.h"

namespace Gdiplus {
class Bitmap;
class Graphics;
}  // namespace Gdiplus

namespace qvui {

class SkinArchive;

struct ImageEntry {
  Dib pixels;    // premultiplied 32-bit, top-down
  bool alpha = true;
  std::unique_ptr<Gdiplus::Bitmap> view;  // wraps the pixels for drawing
  // Regions cut out on their own, so that stretching one state of a strip of button
  // states never blends in pixels of its neighbour.
  std::map<std::tuple<int, int, int, int>, std::unique_ptr<Gdiplus::Bitmap>> parts;
  int width() const { return pixels.width(); }
  int height() const { return pixels.height(); }
  ImageEntry();
  ~ImageEntry();
};

class ImageRegistry {
 public:
  ImageRegistry();
  ~ImageRegistry();
  void setSkin(std::shared_ptr<SkinArchive> skin) { skin_ = std::move(skin); }

  // A registered image or an archive file of that name; nullptr when neither exists.
  // Failed loads are remembered and logged once.
  const ImageEntry* get(std::string_view name);
  // Takes a copy of the bitmap's pixels; the caller keeps its handle. `alpha` false draws
  // it opaque whatever its fourth byte holds.
  bool add(std::string_view name, HBITMAP bitmap, bool alpha);
  void remove(std::string_view name);

  // Draws an image string into `rect` (the control's rectangle). `scale` maps layout pixels
  // (dest, corner) to device pixels. False when the string is malformed or the image is
  // missing. `mirrored`: the window reads right to left, so `dest` counts from the
  // rectangle's right edge and an image marked mirror='true' is drawn flipped.
  bool draw(Gdiplus::Graphics& g, const RECT& rect, std::string_view imageString, double scale, bool mirrored = false);
  bool draw(HDC dc, const RECT& rect, std::string_view imageString, double scale, bool mirrored = false);

 private:
  std::unique_ptr<ImageEntry> load(const std::string& name);
  std::shared_ptr<SkinArchive> skin_;
  std::map<std::string, std::unique_ptr<ImageEntry>> images_;  // key: normalised name
  std::map<std::string, bool> missing_;
};

}  // namespace qvui
