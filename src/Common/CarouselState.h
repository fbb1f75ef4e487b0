// The carousel's rules without drawing: which slide runs between two images, where each of its
// frames is cut from the strip of images, which dot the next automatic step selects, and the
// state of a running slide, advanced one frame per timer tick.
#pragma once

#include <optional>
#include <string>

namespace carousel {

constexpr int kFrameWidth = 650;
constexpr int kFrameHeight = 300;
constexpr int kFramesPerSlide = 25;
constexpr unsigned kFrameMs = 50;
constexpr unsigned kStepTimerId = 2000;   // the owner's timer of the automatic step
constexpr unsigned kFrameTimerId = 2001;  // the owner's timer of the frames of a slide
constexpr unsigned kStepIntervalMs = 7000;

// States: 1 while the first image shows, 2 the second, 0 the third.
struct Slide {
  int key = 0;  // from-state times 10 plus to-state
  int startOffset = 0;
  int endOffset = 0;
};

// The slide between two states; none for a state to itself or an unknown pair.
std::optional<Slide> slideBetween(int from, int to, int imageCount);
// x offset in the strip of frame 1..kFramesPerSlide.
int frameOffset(const Slide& slide, int frame);
// Registered name of a frame: key and frame number, two digits each ("0101").
std::string frameName(int key, int frame);

// Width of the strip: every image and a second copy of the first.
int stripWidth(int imageCount);
// Where the copy of the first image sits in the strip.
int firstCopyOffset(int imageCount);
// Right to left the strip is laid out mirrored, so that the next image comes in from the
// left: an x position of the strip (an image's place or a frame's offset) in the mirrored
// strip. The images themselves are not turned round.
int mirroredStripX(int x, int imageCount);

// The state a dot (1-based) stands for: 1, 2, 0 for the first three.
int stateOfDot(int dot);
// The dot (1-based) the automatic step selects from `state` with `dotCount` dots.
int dotAfterStep(int state, int dotCount);

// A caption with its first "{n}" as a line break.
std::wstring captionText(std::wstring caption);

// One carousel: its state and the slide in progress.
class CarouselState {
 public:
  explicit CarouselState(int imageCount, bool enabled = true) : imageCount_(imageCount), enabled_(enabled) {}

  int state() const { return state_; }
  void reset(int state) {
    state_ = state;
    sliding_.reset();
  }
  // The user or the step chose a dot: the state follows it; true when a slide begins. A
  // slide still running is left where it is and the new one starts from its target.
  bool selectDot(int dot);

  struct Frame {
    std::string name;
    int key = 0;
    int number = 0;  // 1..kFramesPerSlide
    int offset = 0;
    bool last = false;
  };
  bool sliding() const { return sliding_.has_value(); }
  // The next frame of the running slide; none when no slide runs. The slide ends with the
  // frame marked last.
  std::optional<Frame> nextFrame();
  // The last frame of the running slide, which ends it (stopping in the middle).
  std::optional<Frame> finish();

 private:
  Frame frame(int number) const;
  int imageCount_;
  bool enabled_;
  int state_ = 1;
  struct Running {
    Slide slide;
    int shown = 0;
  };
  std::optional<Running> sliding_;
};

}  // namespace carousel
