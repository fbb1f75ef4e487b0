/*
 * Free functions give the geometry of a slide between two carousel states. CarouselState holds the
 * current state and, while a slide runs, that slide together with how many of its frames have been
 * handed out. selectDot moves the state and may start a slide; nextFrame or finish then hand out
 * frames built by frame() until the last one clears the running slide.
 */
#include "Common/CarouselState.h"

namespace carousel {

std::optional<Slide> slideBetween(int from, int to, int imageCount) {
  constexpr int W = kFrameWidth;
  // The key encodes the pair, so going from 2 to 1 gives 21. With W = 650, a slide from 1 to 0
  // runs from 1300 to 1950; a slide from 2 to 1 ends at 1300 (firstCopyOffset) with two images,
  // else at 0.
  switch (from * 10 + to) {
    case 1: return Slide{1, 2 * W, 3 * W};
    case 2: return Slide{2, 2 * W, W};
    case 10: return Slide{10, 0, 2 * W};
    case 12: return Slide{12, 0, W};
    case 20: return Slide{20, W, 2 * W};
    case 21: return Slide{21, W, imageCount == 2 ? 2 * W : 0};
    default: return std::nullopt;
  }
}

int frameOffset(const Slide& slide, int frame) {
  if (slide.startOffset < slide.endOffset)
    return slide.startOffset + (slide.endOffset - slide.startOffset) / kFramesPerSlide * frame;
  return slide.startOffset - (slide.startOffset - slide.endOffset) / kFramesPerSlide * frame;
}

std::string frameName(int key, int frame) {
  auto two = [](int v) {
    std::string s = std::to_string(v);
    // Key 21 with frame 5 gives "2105".
    return s.size() < 2 ? "0" + s : s;
  };
  return two(key) + two(frame);
}

int stripWidth(int imageCount) { return (imageCount + 1) * kFrameWidth; }

int firstCopyOffset(int imageCount) { return (imageCount == 2 ? 2 : 3) * kFrameWidth; }

// With three images the strip is 2600 wide, so x 0 maps to 1950 and x 1950 maps to 0.
int mirroredStripX(int x, int imageCount) { return stripWidth(imageCount) - kFrameWidth - x; }

// Dots 1, 2 and 3 give states 1, 2 and 0; a fourth dot would map back to state 1.
int stateOfDot(int dot) { return dot % 3; }

int dotAfterStep(int state, int dotCount) {
  switch (state) {
    // From state 1 the step goes to dot 2 and from state 2 to dot 3; it falls back to dot 1 when
    // there are too few dots, and from state 0.
    case 1: return dotCount < 2 ? 1 : 2;
    case 2: return dotCount < 3 ? 1 : 3;
    default: return 1;
  }
}

std::wstring captionText(std::wstring caption) {
  const std::size_t at = caption.find(L"{n}");
  // Only the first "{n}" is replaced; any later ones stay as text.
  if (at != std::wstring::npos) caption.replace(at, 3, L"\n");
  return caption;
}

bool CarouselState::selectDot(int dot) {
  const int to = stateOfDot(dot);
  const int from = state_;
  // The state is set before the checks, so a disabled or single-image carousel still tracks the
  // chosen dot; any running slide is replaced, not finished.
  state_ = to;
  if (!enabled_ || imageCount_ <= 1) return false;
  const std::optional<Slide> slide = slideBetween(from, to, imageCount_);
  if (!slide) return false;
  sliding_ = Running{*slide, 0};
  return true;
}

CarouselState::Frame CarouselState::frame(int number) const {
  Frame f;
  // Valid only while sliding_ holds a slide; both callers check that first.
  f.key = sliding_->slide.key;
  f.number = number;
  f.name = frameName(f.key, number);
  f.offset = frameOffset(sliding_->slide, number);
  f.last = number == kFramesPerSlide;
  return f;
}

std::optional<CarouselState::Frame> CarouselState::nextFrame() {
  if (!sliding_) return std::nullopt;
  // shown is incremented before use, so the first call yields frame 1, and the 25th yields the
  // last frame and clears the slide.
  const Frame f = frame(++sliding_->shown);
  if (f.last) sliding_.reset();
  return f;
}

std::optional<CarouselState::Frame> CarouselState::finish() {
  if (!sliding_) return std::nullopt;
  const Frame f = frame(kFramesPerSlide);
  sliding_.reset();
  return f;
}

}  // namespace carousel
