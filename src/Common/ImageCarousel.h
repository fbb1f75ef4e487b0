// The carousel of the running page: the product images with their captions, sliding from one
// to the next on the owner's timer, and the dots below them that jump to an image. Every
// frame of a slide is one timer tick; the frame shown is the background of image_play, so a
// repaint keeps it.
//
// The owner forwards to it: WM_TIMER (OnTimer) and "selectchanged" (OnSelectChanged).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "Common/CarouselState.h"

namespace Gdiplus {
class Graphics;
}

namespace qvui {
class Control;
class ImageRegistry;
class Option;
class WindowBase;
}  // namespace qvui

struct CarouselOptions {
  int imageCount = 0;        // CountImages of the owner's skin
  std::wstring captionFont;  // font family of the display language's captions
  int softwareId = 0;        // 10 draws the captions in white, any other in dark grey
  unsigned stepIntervalMs = carousel::kStepIntervalMs;  // between automatic steps
};

class ImageCarousel {
 public:
  // The number of images "skin\anima\N.png" for N = 1, 2, ... before the first missing one.
  static int CountImages(qvui::ImageRegistry& images);

  ImageCarousel(qvui::WindowBase& owner, bool enabled, CarouselOptions options);
  ~ImageCarousel();
  ImageCarousel(const ImageCarousel&) = delete;
  ImageCarousel& operator=(const ImageCarousel&) = delete;

  // Draws the captions of the owner's anima_text_N labels onto the images and registers the
  // first image ("FirstFrame") and the strip of all of them ("Merge") with the owner.
  bool Build();
  // Shows the first image, selects the first dot and starts the automatic step.
  void Start();
  // Stops the automatic step; a slide still running ends on its image.
  void Stop();

  // WM_TIMER of the owner; true when the timer is the carousel's.
  bool OnTimer(UINT_PTR id);
  // "selectchanged" of the owner; true when the sender is one of the dots.
  bool OnSelectChanged(qvui::Control* sender);

  int State() const { return state_.state(); }
  bool Sliding() const { return state_.sliding(); }

 private:
  static void CALLBACK FrameTimerProc(HWND hwnd, UINT msg, UINT_PTR id, DWORD time);
  void ShowNextFrame();
  void ShowFrame(const carousel::CarouselState::Frame& frame);
  void DrawCaptions(Gdiplus::Graphics& g, std::size_t index);

  qvui::WindowBase& owner_;
  HWND hwnd_;
  bool enabled_;
  CarouselOptions options_;
  qvui::Control* imagePlay_ = nullptr;
  std::vector<qvui::Option*> dots_;
  std::vector<std::wstring> captions_;
  std::vector<std::wstring> extraCaptions_;
  carousel::CarouselState state_;
  bool built_ = false;
  bool mirrored_ = false;  // the owner read right to left when the strip was built
  int StripX(int x) const { return mirrored_ ? carousel::mirroredStripX(x, options_.imageCount) : x; }
};
