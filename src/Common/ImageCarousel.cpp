/*
 * Builds captioned frames for the image_play control and slides between them on timers. Build
 * draws each numbered skin image with its captions, registers the first result and lays all of
 * them into one wide strip. ShowFrame later cuts frame-sized windows out of that strip and caches
 * them by frame name. Start shows the first frame and starts the step timer, and each step selects
 * the next dot. Selecting a dot leads to OnSelectChanged, which starts the frame timer whose ticks
 * walk the slide held by carousel::CarouselState.
 */
#include "Common/ImageCarousel.h"

#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cstring>

#include "core/Utf8.h"
#include "win/Buttons.h"
#include "win/Fonts.h"
#include "win/GdiHandles.h"
#include "win/Images.h"
#include "win/Log.h"
#include "win/WindowBase.h"

namespace {

using carousel::kFrameHeight;
using carousel::kFrameWidth;

// Finds the carousel of the owner window from the frame timer's callback.
constexpr wchar_t kCarouselProperty[] = L"qv.ImageCarousel";
constexpr char kFirstFrame[] = "FirstFrame";
constexpr char kStrip[] = "Merge";
constexpr int kCaptionPoints = 11;

// Images are numbered from 1: image 1 is skin\anima\1.png.
std::string animaImage(int n) { return "skin\\anima\\" + std::to_string(n) + ".png"; }

// GDI+ drawing onto a toolkit bitmap's own pixels.
Gdiplus::Bitmap view(const qvui::Dib& dib) {
  // The bitmap draws straight into the Dib's memory, so the Dib must outlive it.
  return Gdiplus::Bitmap(dib.width(), dib.height(), dib.stride(), PixelFormat32bppPARGB, static_cast<BYTE*>(dib.bits()));
}

// The family that draws `text`: the language's caption font or its installed look-alike,
// or a family that has the text's script when that one lacks it.
std::wstring captionFace(const std::wstring& font, const std::wstring& text, bool bold) {
  qvui::FontTable table;
  qvui::FontSpec caption;
  // An empty font name uses a fixed default family.
  caption.face = qvui::resolveFontFace(font.empty() ? L"Microsoft YaHei" : font);
  caption.size = 15;
  caption.bold = bold;
  table.define(0, caption);
  const std::wstring fallback = table.fallbackFace(0, text);
  // An empty fallback means the caption face covers the text.
  return fallback.empty() ? caption.face : fallback;
}

void drawText(Gdiplus::Graphics& g, const std::wstring& text, const std::wstring& face, bool bold, bool centreVertically,
              bool rightToLeft, const Gdiplus::RectF& box, const Gdiplus::Color& colour) {
  Gdiplus::FontFamily family(face.c_str());
  // Points at 96 pixels per inch: the images are drawn in pixels whatever the screen.
  Gdiplus::Font font(&family, kCaptionPoints * 96.0f / 72.0f, bold ? Gdiplus::FontStyleBold : Gdiplus::FontStyleRegular,
                     Gdiplus::UnitPixel);
  // Without the font nothing is drawn, and the frame keeps its image without a caption.
  if (font.GetLastStatus() != Gdiplus::Ok) {
    QVUI_LOG << " carousel caption font " << qvui::narrow(face) << " is not available";
    return;
  }
  // The direction flag sets only the reading order; text stays centred in both directions.
  Gdiplus::StringFormat format(rightToLeft ? Gdiplus::StringFormatFlagsDirectionRightToLeft : 0);
  format.SetAlignment(Gdiplus::StringAlignmentCenter);
  if (centreVertically) format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
  Gdiplus::SolidBrush brush(colour);
  g.DrawString(text.c_str(), static_cast<INT>(text.size()), &font, box, &format, &brush);
}

}  // namespace

int ImageCarousel::CountImages(qvui::ImageRegistry& images) {
  // Counts up to the first gap: with images 1, 2 and 4 present it returns 2.
  int n = 0;
  while (images.get(animaImage(n + 1))) ++n;
  return n;
}

ImageCarousel::ImageCarousel(qvui::WindowBase& owner, bool enabled, CarouselOptions options)
    : owner_(owner),
      hwnd_(owner.GetHWND()),
      enabled_(enabled),
      options_(std::move(options)),
      state_(options_.imageCount, enabled) {
  imagePlay_ = owner_.FindControl(L"image_play");
  // Dots are found by name from 1 until the first missing one, so dots_[k-1] is dot k.
  for (int k = 1;; ++k) {
    auto* dot = owner_.Find<qvui::Option>(L"image_play_option" + std::to_wstring(k));
    if (!dot) break;
    dots_.push_back(dot);
  }
  if (hwnd_) SetPropW(hwnd_, kCarouselProperty, this);
}

ImageCarousel::~ImageCarousel() {
  if (hwnd_ && IsWindow(hwnd_)) {
    KillTimer(hwnd_, carousel::kStepTimerId);
    KillTimer(hwnd_, carousel::kFrameTimerId);
    // Removed only while it still points here, so another carousel set on the same window since
    // then keeps its entry.
    if (GetPropW(hwnd_, kCarouselProperty) == this) RemovePropW(hwnd_, kCarouselProperty);
  }
}

bool ImageCarousel::Build() {
  // Disabled: returns success with nothing drawn, and built_ stays false, so no slide animates.
  if (!enabled_) return true;
  captions_.clear();
  extraCaptions_.clear();
  for (int k = 1;; ++k) {
    qvui::Control* caption = owner_.FindControl(L"anima_text_" + std::to_wstring(k));
    qvui::Control* extra = owner_.FindControl(L"anima_text_extra_" + std::to_wstring(k));
    // Stops at the first number with neither caption; either one may be missing on its own.
    if (!caption && !extra) break;
    if (caption) captions_.push_back(caption->text());
    if (extra) extraCaptions_.push_back(extra->text());
  }

  // Read once here, so a later change of direction shows only after Build runs again.
  mirrored_ = owner_.IsRightToLeft();
  qvui::ImageRegistry& images = owner_.host().images();
  qvui::Dib strip;
  if (!strip.create(carousel::stripWidth(options_.imageCount), kFrameHeight)) return false;
  Gdiplus::Bitmap stripView = view(strip);
  Gdiplus::Graphics onStrip(&stripView);
  onStrip.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
  onStrip.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
  for (int n = 1; n <= options_.imageCount; ++n) {
    const qvui::ImageEntry* source = images.get(animaImage(n));
    // A missing image ends the loop, and the strip's later slots stay undrawn.
    if (!source || !source->view) break;
    qvui::Dib captioned;
    if (!captioned.create(kFrameWidth, kFrameHeight)) return false;
    {
      Gdiplus::Bitmap captionedView = view(captioned);
      Gdiplus::Graphics g(&captionedView);
      // Pixel for pixel: the images are made at the frame's size.
      g.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
      g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
      g.DrawImage(source->view.get(), 0, 0, kFrameWidth, kFrameHeight);
      DrawCaptions(g, static_cast<std::size_t>(n - 1));
      g.Flush(Gdiplus::FlushIntentionSync);
      if (n == 1) {
        // Image 1 is also registered on its own for Start, and it is drawn twice on the strip: at
        // StripX(0) and at firstCopyOffset.
        images.add(kFirstFrame, captioned.bitmap(), false);
        onStrip.DrawImage(&captionedView, StripX(0), 0, kFrameWidth, kFrameHeight);
        onStrip.DrawImage(&captionedView, StripX(carousel::firstCopyOffset(options_.imageCount)), 0, kFrameWidth,
                          kFrameHeight);
      } else {
        onStrip.DrawImage(&captionedView, StripX(kFrameWidth * (n - 1)), 0, kFrameWidth, kFrameHeight);
      }
    }
  }
  onStrip.Flush(Gdiplus::FlushIntentionSync);
  images.add(kStrip, strip.bitmap(), false);
  built_ = true;
  return true;
}

void ImageCarousel::DrawCaptions(Gdiplus::Graphics& g, std::size_t index) {
  g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
  // softwareId 10 draws white captions; any other draws them dark grey.
  const Gdiplus::Color colour = options_.softwareId == 10 ? Gdiplus::Color(255, 255, 255, 255)
                                                          : Gdiplus::Color(255, 74, 74, 74);
  if (index < captions_.size() && !captions_[index].empty()) {
    const std::wstring text = carousel::captionText(captions_[index]);
    // The main caption goes through captionText and is drawn bold and top-aligned, in a box inset
    // 30 px at either side and 40 px from the top.
    drawText(g, text, captionFace(options_.captionFont, text, true), true, false, mirrored_,
             Gdiplus::RectF(30, 40, kFrameWidth - 60, 100), colour);
  }
  if (index < extraCaptions_.size() && !extraCaptions_[index].empty()) {
    const std::wstring& text = extraCaptions_[index];
    // The extra caption's box stands off centre: it changes sides with the direction.
    const Gdiplus::REAL x = mirrored_ ? static_cast<Gdiplus::REAL>(kFrameWidth - 194 - 178) : 194;
    drawText(g, text, captionFace(options_.captionFont, text, false), false, true, mirrored_,
             Gdiplus::RectF(x, 40, 178, 65), colour);
  }
}

void ImageCarousel::Start() {
  // The state returns to dot 1 before that dot is selected.
  state_.reset(1);
  if (!dots_.empty()) dots_.front()->setSelected(true);  // its selectchanged restarts the step
  if (imagePlay_) imagePlay_->setBkImage(qvui::widen(kFirstFrame));
  // A single image never steps. With no callback, the step timer posts WM_TIMER to the owner
  // window; the frame timer instead uses FrameTimerProc.
  if (options_.imageCount > 1 && hwnd_) SetTimer(hwnd_, carousel::kStepTimerId, options_.stepIntervalMs, nullptr);
}

void ImageCarousel::Stop() {
  if (!hwnd_) return;
  KillTimer(hwnd_, carousel::kStepTimerId);
  KillTimer(hwnd_, carousel::kFrameTimerId);
  // When finish returns a frame it is shown here at once, because the frame timer is already dead
  // and would not show it.
  if (auto last = state_.finish()) ShowFrame(*last);
}

bool ImageCarousel::OnTimer(UINT_PTR id) {
  if (id == carousel::kFrameTimerId) {
    ShowNextFrame();
    return true;
  }
  // Other timer ids return false so that the caller can handle them.
  if (id != carousel::kStepTimerId) return false;
  if (dots_.empty()) return true;
  const int dot = carousel::dotAfterStep(state_.state(), static_cast<int>(dots_.size()));
  dots_[static_cast<std::size_t>(dot - 1)]->setSelected(true);  // its selectchanged slides
  return true;
}

bool ImageCarousel::OnSelectChanged(qvui::Control* sender) {
  auto it = std::find(dots_.begin(), dots_.end(), sender);
  if (it == dots_.end() || !sender) return false;
  // A choice of the user postpones the next automatic step.
  if (hwnd_) SetTimer(hwnd_, carousel::kStepTimerId, options_.stepIntervalMs, nullptr);
  const int dot = static_cast<int>(it - dots_.begin()) + 1;
  const bool slides = state_.selectDot(dot);
  // The frame timer runs only after Build has succeeded, and only when selectDot reports a slide.
  if (slides && built_ && hwnd_) SetTimer(hwnd_, carousel::kFrameTimerId, carousel::kFrameMs, &FrameTimerProc);
  return true;
}

void CALLBACK ImageCarousel::FrameTimerProc(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  // The object is looked up on each tick, so a tick that comes after the destructor removed the
  // property does nothing.
  if (auto* self = static_cast<ImageCarousel*>(GetPropW(hwnd, kCarouselProperty))) self->OnTimer(id);
}

void ImageCarousel::ShowNextFrame() {
  std::optional<carousel::CarouselState::Frame> frame = state_.nextFrame();
  // The last frame stops the timer but is still shown below.
  if (!frame || frame->last) KillTimer(hwnd_, carousel::kFrameTimerId);
  if (frame) ShowFrame(*frame);
}

void ImageCarousel::ShowFrame(const carousel::CarouselState::Frame& frame) {
  qvui::ImageRegistry& images = owner_.host().images();
  // Frames are cut once per slide and frame, then taken from the registry.
  if (!images.get(frame.name)) {
    const qvui::ImageEntry* strip = images.get(kStrip);
    if (!strip) return;
    qvui::Dib cut;
    if (!cut.create(kFrameWidth, kFrameHeight)) return;
    // The offset is clamped into the strip and the width cut to what remains, so the copy never
    // reads past the end of a row.
    const int offset = std::clamp(StripX(frame.offset), 0, std::max(0, strip->width() - kFrameWidth));
    const int width = std::min(kFrameWidth, strip->width() - offset);
    const auto* from = static_cast<const unsigned char*>(strip->pixels.bits());
    auto* to = static_cast<unsigned char*>(cut.bits());
    // Copies row by row, 4 bytes a pixel, because the strip and the frame have different strides.
    for (int y = 0; y < kFrameHeight && y < strip->height(); ++y)
      std::memcpy(to + static_cast<std::size_t>(y) * cut.stride(),
                  from + static_cast<std::size_t>(y) * strip->pixels.stride() + static_cast<std::size_t>(offset) * 4,
                  static_cast<std::size_t>(width) * 4);
    // If the registry refuses the frame, the control keeps its previous image.
    if (!images.add(frame.name, cut.bitmap(), false)) return;
  }
  if (imagePlay_) imagePlay_->setBkImage(qvui::widen(frame.name));
}
