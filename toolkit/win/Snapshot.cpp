/*
 * Saves a window's client area as a PNG. It first finishes animations and lays out so that the
 * image shows the final state, then renders into a DIB, wraps its bits in a GDI+ bitmap and saves
 * it with the PNG encoder found by MIME type.
 */
#include "win/Snapshot.h"

#include <objidl.h>
#include <gdiplus.h>

#include <vector>

#include "core/Utf8.h"
#include "win/Log.h"
#include "win/WindowBase.h"

namespace qvui {
namespace {

bool pngEncoder(CLSID& clsid) {
  UINT count = 0, size = 0;
  // The first call gives the encoder count and the byte size of their descriptions, which hold
  // strings after the array. The buffer is therefore sized in bytes, not entries.
  if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0) return false;
  std::vector<unsigned char> buffer(size);
  auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
  if (Gdiplus::GetImageEncoders(count, size, codecs) != Gdiplus::Ok) return false;
  for (UINT i = 0; i < count; ++i) {
    if (std::wstring(codecs[i].MimeType) == L"image/png") {
      clsid = codecs[i].Clsid;
      return true;
    }
  }
  return false;
}

}  // namespace

bool saveWindowPng(WindowBase& window, const std::wstring& path) {
  HWND hwnd = window.GetHWND();
  if (!hwnd) return false;
  ControlHost& host = window.host();
  host.finishAnimations();
  host.layoutNow();
  RECT rc;
  GetClientRect(hwnd, &rc);
  Dib dib;
  if (!dib.create(rc.right, rc.bottom)) return false;
  // Layered windows are read as premultiplied ARGB and other windows as RGB without alpha; the
  // same flag, negated, goes to render.
  const bool layered = host.attributes().layered;
  {
    MemoryDc mem;
    SelectObjectScope sel(mem.get(), dib.bitmap());
    host.render(mem.get(), rc, !layered);
  }
  Gdiplus::Bitmap bitmap(dib.width(), dib.height(), dib.stride(), layered ? PixelFormat32bppPARGB : PixelFormat32bppRGB,
                         static_cast<BYTE*>(dib.bits()));
  CLSID png;
  if (!pngEncoder(png)) {
    QVUI_LOG << " snapshot " << narrow(path) << " could not be written: no PNG encoder";
    return false;
  }
  const Gdiplus::Status saved = bitmap.Save(path.c_str(), &png, nullptr);
  if (saved != Gdiplus::Ok) {
    QVUI_LOG << " snapshot " << narrow(path) << " could not be written: status " << static_cast<int>(saved)
             << ", error " << GetLastError();
    return false;
  }
  return true;
}

}  // namespace qvui
