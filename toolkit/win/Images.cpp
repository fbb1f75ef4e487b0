/*
 * Loads and draws a window's images. Archive files are decoded once through GDI+ into a
 * premultiplied 32-bit Dib, which a GDI+ bitmap then wraps in place; registered HBITMAPs are
 * copied into the same form. Entries are kept by normalised name, and names that failed to load
 * are remembered so the archive is not read again. Drawing parses an image string, crops the
 * source, places and optionally mirrors the destination, applies the fade, and draws one part or
 * nine with fixed corners.
 */
#include "win/Images.h"

#include <objidl.h>
#include <shlwapi.h>
#include <gdiplus.h>

#include <algorithm>
#include <cstring>

#include "archive/ZipArchive.h"
#include "core/Utf8.h"
#include "win/Log.h"
#include "win/SkinArchive.h"

namespace qvui {
namespace {

// Releases a COM stream.
struct StreamRelease {
  void operator()(IStream* s) const {
    if (s) s->Release();
  }
};

bool fillFromGdiplus(Gdiplus::Bitmap& src, ImageEntry& out) {
  const int w = static_cast<int>(src.GetWidth()), h = static_cast<int>(src.GetHeight());
  // The Dib is the target buffer: with ImageLockModeUserInputBuf, LockBits converts the decoded
  // pixels straight into it as premultiplied ARGB.
  if (!out.pixels.create(w, h)) return false;
  Gdiplus::BitmapData data{};
  data.Width = static_cast<UINT>(w);
  data.Height = static_cast<UINT>(h);
  data.Stride = out.pixels.stride();
  data.PixelFormat = PixelFormat32bppPARGB;
  data.Scan0 = out.pixels.bits();
  Gdiplus::Rect all(0, 0, w, h);
  if (src.LockBits(&all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf, PixelFormat32bppPARGB,
                   &data) != Gdiplus::Ok)
    return false;
  src.UnlockBits(&data);
  return true;
}

void makeView(ImageEntry& e) {
  // The view points into the Dib's memory; ImageEntry declares pixels before view, so view is
  // destroyed first. alpha false uses the RGB format, which ignores the fourth byte.
  e.view = std::make_unique<Gdiplus::Bitmap>(e.width(), e.height(), e.pixels.stride(),
                                             e.alpha ? PixelFormat32bppPARGB : PixelFormat32bppRGB,
                                             static_cast<BYTE*>(e.pixels.bits()));
}

Gdiplus::RectF toRectF(int l, int t, int r, int b) {
  return Gdiplus::RectF(static_cast<Gdiplus::REAL>(l), static_cast<Gdiplus::REAL>(t),
                        static_cast<Gdiplus::REAL>(r - l), static_cast<Gdiplus::REAL>(b - t));
}

}  // namespace

ImageEntry::ImageEntry() = default;
ImageEntry::~ImageEntry() = default;
ImageRegistry::ImageRegistry() = default;
ImageRegistry::~ImageRegistry() = default;

std::unique_ptr<ImageEntry> ImageRegistry::load(const std::string& name) {
  std::string bytes;
  // A missing skin or file returns nullptr without logging; only decode failures log.
  if (!skin_ || !skin_->read(name, bytes)) return nullptr;
  std::unique_ptr<IStream, StreamRelease> stream(
      SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size())));
  if (!stream) return nullptr;
  std::unique_ptr<Gdiplus::Bitmap> decoded(Gdiplus::Bitmap::FromStream(stream.get()));
  if (!decoded || decoded->GetLastStatus() != Gdiplus::Ok) {
    QVUI_LOG << " image " << name << " could not be decoded";
    return nullptr;
  }
  auto entry = std::make_unique<ImageEntry>();
  if (!fillFromGdiplus(*decoded, *entry)) return nullptr;
  makeView(*entry);
  return entry;
}

const ImageEntry* ImageRegistry::get(std::string_view name) {
  // Lookups use the normalised name, so spellings that normalise alike share one entry, while load
  // gets the name as passed.
  const std::string key = normaliseArchivePath(name);
  auto it = images_.find(key);
  if (it != images_.end()) return it->second.get();
  // A remembered failure returns nullptr at once, without reading the archive again.
  if (missing_.count(key)) return nullptr;
  std::unique_ptr<ImageEntry> e = load(std::string(name));
  if (!e) {
    missing_[key] = true;
    return nullptr;
  }
  return images_.emplace(key, std::move(e)).first->second.get();
}

bool ImageRegistry::add(std::string_view name, HBITMAP bitmap, bool alpha) {
  BITMAP info{};
  // bmHeight is negative for a top-down bitmap; its absolute value is the row count.
  if (!bitmap || !GetObjectW(bitmap, sizeof(info), &info) || info.bmWidth <= 0 || info.bmHeight == 0) return false;
  auto entry = std::make_unique<ImageEntry>();
  const int w = info.bmWidth, h = std::abs(info.bmHeight);
  if (!entry->pixels.create(w, h)) return false;
  BITMAPINFO bi = Dib::format(w, h);
  WindowDc screen(nullptr);
  // GetDIBits converts into Dib::format whatever the source layout; copying fewer than h rows
  // counts as failure.
  if (GetDIBits(screen.get(), bitmap, 0, static_cast<UINT>(h), entry->pixels.bits(), &bi, DIB_RGB_COLORS) != h)
    return false;
  entry->alpha = alpha;
  makeView(*entry);
  const std::string key = normaliseArchivePath(name);
  // A registered image replaces an archive file of the same name and clears any remembered
  // failure.
  missing_.erase(key);
  images_[key] = std::move(entry);
  return true;
}

// A later get of an archive file's name loads it again.
void ImageRegistry::remove(std::string_view name) { images_.erase(normaliseArchivePath(name)); }

bool ImageRegistry::draw(HDC dc, const RECT& rect, std::string_view imageString, double scale, bool mirrored) {
  Gdiplus::Graphics g(dc);
  return draw(g, rect, imageString, scale, mirrored);
}

bool ImageRegistry::draw(Gdiplus::Graphics& g, const RECT& rect, std::string_view imageString, double scale,
                         bool mirrored) {
  ImageSpec imgSpec;
  if (!parseImageString(imageString, imgSpec)) return false;
  const ImageEntry* img = get(imgSpec.file);
  if (!img) return false;

  // The source crop is clamped to the image's right and bottom; an empty crop fails.
  Rect4 src{0, 0, img->width(), img->height()};
  if (imgSpec.hasSource) {
    src = imgSpec.source;
    src.right = std::min(src.right, img->width());
    src.bottom = std::min(src.bottom, img->height());
    if (src.left >= src.right || src.top >= src.bottom) return false;
  }
  // Rounds layout pixels to device pixels; e.g. 3 at scale 1.5 gives int(5.0) = 5.
  auto px = [scale](int v) { return static_cast<int>(v * scale + 0.5); };
  RECT dst = rect;
  if (imgSpec.hasDest) {
    // dest is a rectangle inside rect, counted from rect's top-left and scaled.
    dst = {rect.left + px(imgSpec.dest.left), rect.top + px(imgSpec.dest.top), rect.left + px(imgSpec.dest.right),
           rect.top + px(imgSpec.dest.bottom)};
    // Reflects across rect's vertical middle; e.g. rect 0..100 with dest 10..30 becomes 70..90.
    if (mirrored) dst = {rect.left + rect.right - dst.right, dst.top, rect.left + rect.right - dst.left, dst.bottom};
  }
  // An empty destination draws nothing yet counts as success.
  if (dst.right <= dst.left || dst.bottom <= dst.top) return true;

  Gdiplus::ImageAttributes attrs;
  attrs.SetWrapMode(Gdiplus::WrapModeTileFlipXY);  // no dark seams at stretched edges
  if (imgSpec.fade < 255) {
    Gdiplus::ColorMatrix m{};
    for (int i = 0; i < 5; ++i) m.m[i][i] = 1.0f;
    // Only alpha is scaled: an identity matrix with m[3][3] = fade / 255, e.g. 128 gives about
    // 0.5.
    m.m[3][3] = static_cast<Gdiplus::REAL>(imgSpec.fade) / 255.0f;
    attrs.SetColorMatrix(&m);
  }
  // At 1:1 size, nearest neighbour copies pixels exactly; any stretch uses bicubic smoothing.
  const bool exact = (dst.right - dst.left) == (src.right - src.left) && (dst.bottom - dst.top) == (src.bottom - src.top);
  g.SetInterpolationMode(exact ? Gdiplus::InterpolationModeNearestNeighbor : Gdiplus::InterpolationModeHighQualityBicubic);
  g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
  // Images without alpha overwrite the destination; SourceOver is restored after drawing.
  g.SetCompositingMode(img->alpha ? Gdiplus::CompositingModeSourceOver : Gdiplus::CompositingModeSourceCopy);

  // A flipped image is drawn through a transform that turns the destination round its
  // own middle; the nine parts and their corners turn with it.
  const bool flip = mirrored && imgSpec.mirror;
  Gdiplus::Matrix saved;
  if (flip) {
    g.GetTransform(&saved);
    // Translating by left + right and then scaling x by -1 maps x to left + right - x, so dst maps
    // onto itself flipped.
    g.TranslateTransform(static_cast<Gdiplus::REAL>(dst.left + dst.right), 0);
    g.ScaleTransform(-1, 1);
  }
  // The parts cache is filled while drawing, through an entry that get returns as const.
  ImageEntry& entry = const_cast<ImageEntry&>(*img);
  auto part = [&](int dl, int dt, int dr, int db, int sl, int st, int sr, int sb) {
    if (dr <= dl || db <= dt || sr <= sl || sb <= st) return;
    Gdiplus::Bitmap* source = entry.view.get();
    const bool whole = sl == 0 && st == 0 && sr == entry.width() && sb == entry.height();
    // A stretched part other than the whole image is drawn from its own cropped bitmap, cached per
    // source rectangle, so sampling at its edges cannot reach neighbouring pixels; its coordinates
    // then count from the crop. If Clone fails, the full view is used.
    if (!whole && (dr - dl != sr - sl || db - dt != sb - st)) {
      auto& cut = entry.parts[std::make_tuple(sl, st, sr, sb)];
      if (!cut) cut.reset(entry.view->Clone(sl, st, sr - sl, sb - st, entry.alpha ? PixelFormat32bppPARGB : PixelFormat32bppRGB));
      if (cut) {
        source = cut.get();
        sr -= sl;
        sb -= st;
        sl = st = 0;
      }
    }
    g.DrawImage(source, toRectF(dl, dt, dr, db), static_cast<Gdiplus::REAL>(sl), static_cast<Gdiplus::REAL>(st),
                static_cast<Gdiplus::REAL>(sr - sl), static_cast<Gdiplus::REAL>(sb - st), Gdiplus::UnitPixel, &attrs);
  };
  const Rect4& c = imgSpec.corner;
  // An all-zero corner draws the whole source as one part.
  if (c.left == 0 && c.top == 0 && c.right == 0 && c.bottom == 0) {
    part(dst.left, dst.top, dst.right, dst.bottom, src.left, src.top, src.right, src.bottom);
  } else {
    // Nine parts: corners keep their size, edges stretch one way, the middle both.
    const int dx[4] = {dst.left, dst.left + px(c.left), dst.right - px(c.right), dst.right};
    const int dy[4] = {dst.top, dst.top + px(c.top), dst.bottom - px(c.bottom), dst.bottom};
    const int sx[4] = {src.left, src.left + c.left, src.right - c.right, src.right};
    const int sy[4] = {src.top, src.top + c.top, src.bottom - c.bottom, src.bottom};
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col)
        part(dx[col], dy[row], dx[col + 1], dy[row + 1], sx[col], sy[row], sx[col + 1], sy[row + 1]);
  }
  g.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
  if (flip) g.SetTransform(&saved);
  return true;
}

}  // namespace qvui
