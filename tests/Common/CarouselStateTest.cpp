/*
 * Tests the carousel's arithmetic: which state pairs slide, with what key and strip offsets; how
 * the 25 frames of a slide are placed and named; the mirrored strip used right to left; the
 * mapping between dots and states; and the caption markers. The second half drives a CarouselState
 * object through whole cycles, interrupted slides and finish(). All offsets are multiples of the
 * frame width W.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Common/CarouselState.h"

namespace carousel {
namespace {

constexpr int W = kFrameWidth;

TEST(CarouselSlides, TableOfPairs) {
  struct Row {
    int from, to, images;
    bool slides;
    int key, start, end;
  };
  // From the rows, state 1 sits at 0, state 2 at W and state 0 at 2W, and key is from*10+to. A
  // slide 0→1 ends at 3W, the copy of the first image, so the strip keeps moving the same way.
  // Equal states and a from that is out of range (3 of 3) give no slide.
  const Row rows[] = {
      {0, 1, 3, true, 1, 2 * W, 3 * W},   {0, 2, 3, true, 2, 2 * W, W},
      {1, 0, 3, true, 10, 0, 2 * W},      {1, 2, 3, true, 12, 0, W},
      {2, 0, 3, true, 20, W, 2 * W},      {2, 1, 3, true, 21, W, 0},
      {2, 1, 2, true, 21, W, 2 * W},  // two images: ends on the copy of the first
      {1, 1, 3, false, 0, 0, 0},          {0, 0, 3, false, 0, 0, 0},
      {2, 2, 3, false, 0, 0, 0},          {3, 1, 3, false, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.from << "->" << r.to << " of " << r.images);
    const auto s = slideBetween(r.from, r.to, r.images);
    ASSERT_EQ(s.has_value(), r.slides);
    if (!s) continue;
    EXPECT_EQ(s->key, r.key);
    EXPECT_EQ(s->startOffset, r.start);
    EXPECT_EQ(s->endOffset, r.end);
  }
}

// Frame 1 of a 0→W slide lies 26 in, and frame 25 lands exactly on the end; over 2W the first step
// doubles to 52. A name is the two-digit key and then the two-digit frame, and a strip of n images
// is (n+1)W wide, with the copy of the first at nW.
TEST(CarouselSlides, FrameOffsetsAndNames) {
  const Slide forward{12, 0, W};
  EXPECT_EQ(frameOffset(forward, 1), 26);
  EXPECT_EQ(frameOffset(forward, 25), W);
  const Slide twoImages{10, 0, 2 * W};
  EXPECT_EQ(frameOffset(twoImages, 1), 52);
  EXPECT_EQ(frameOffset(twoImages, 25), 2 * W);
  const Slide back{21, W, 0};
  EXPECT_EQ(frameOffset(back, 1), W - 26);
  EXPECT_EQ(frameOffset(back, 25), 0);
  EXPECT_EQ(frameName(1, 1), "0101");
  EXPECT_EQ(frameName(1, 25), "0125");
  EXPECT_EQ(frameName(21, 7), "2107");
  EXPECT_EQ(stripWidth(3), 4 * W);
  EXPECT_EQ(stripWidth(2), 3 * W);
  EXPECT_EQ(firstCopyOffset(3), 3 * W);
  EXPECT_EQ(firstCopyOffset(2), 2 * W);
}

// Right to left the strip runs the other way: the copy of the first image comes first, and
// a forward slide moves the frame towards the strip's start, so the next image comes in from
// the left. Every image keeps its own frame: the strip is reordered, not flipped.
TEST(CarouselSlides, MirroredStripRunsTheOtherWay) {
  struct Case {
    int images, x, mirrored;
  };
  // From the cases, mirroredStripX(x, n) is nW - x: the copy at nW moves to 0, and 0 moves to nW.
  const Case cases[] = {{3, 0, 3 * W}, {3, W, 2 * W}, {3, 2 * W, W}, {3, firstCopyOffset(3), 0},
                        {2, 0, 2 * W}, {2, W, W}, {2, firstCopyOffset(2), 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(mirroredStripX(c.x, c.images), c.mirrored) << c.images << " images, x " << c.x;
    EXPECT_EQ(mirroredStripX(c.mirrored, c.images), c.x) << "its own inverse";
  }
  const Slide forward = *slideBetween(1, 2, 3);
  // Right to left, the mirrored x falls during a forward slide, while on the plain strip it rises.
  EXPECT_GT(mirroredStripX(frameOffset(forward, 1), 3), mirroredStripX(frameOffset(forward, 25), 3));
  EXPECT_EQ(mirroredStripX(frameOffset(forward, 25), 3), mirroredStripX(W, 3)) << "ends on the second image";
}

TEST(CarouselSteps, DotsAndAutomaticStep) {
  // Dot 3 of three stands for state 0. dotAfterStep gives the next dot and goes round: state 0 of
  // three leads to dot 1, state 2 of two leads to dot 1, and with one dot it stays at 1.
  EXPECT_EQ(stateOfDot(1), 1);
  EXPECT_EQ(stateOfDot(2), 2);
  EXPECT_EQ(stateOfDot(3), 0);
  struct Row {
    int state, dots, next;
  };
  const Row rows[] = {{1, 3, 2}, {2, 3, 3}, {0, 3, 1}, {1, 1, 1}, {2, 2, 1}, {1, 2, 2}};
  for (const Row& r : rows) EXPECT_EQ(dotAfterStep(r.state, r.dots), r.next) << r.state << " " << r.dots;
}

TEST(CarouselSteps, CaptionKeepsItsSecondMarker) {
  // Only the first {n} becomes a newline.
  EXPECT_EQ(captionText(L"one{n}two{n}three"), L"one\ntwo{n}three");
  EXPECT_EQ(captionText(L"plain"), L"plain");
  EXPECT_EQ(captionText(L""), L"");
}

// Runs the slide to its end; the names of its frames.
std::vector<std::string> runSlide(CarouselState& s) {
  std::vector<std::string> names;
  while (auto f = s.nextFrame()) {
    names.push_back(f->name);
    // The cap keeps a nextFrame that never runs out from hanging the test.
    if (names.size() > 100) break;
  }
  return names;
}

TEST(CarouselState, CycleOfThreeImages) {
  CarouselState s(3);
  // A new CarouselState starts in state 1.
  EXPECT_FALSE(s.selectDot(1));  // the start: 1 to 1 slides nothing
  EXPECT_EQ(s.state(), 1);
  int dot = dotAfterStep(s.state(), 3);
  ASSERT_TRUE(s.selectDot(dot));
  EXPECT_EQ(s.state(), 2);
  std::vector<std::string> names = runSlide(s);
  // Every slide here has 25 frames, named by key 12 and then 01 to 25.
  ASSERT_EQ(names.size(), 25u);
  EXPECT_EQ(names.front(), "1201");
  EXPECT_EQ(names.back(), "1225");
  EXPECT_FALSE(s.sliding());
  ASSERT_TRUE(s.selectDot(dotAfterStep(s.state(), 3)));
  EXPECT_EQ(s.state(), 0);
  EXPECT_EQ(runSlide(s).back(), "2025");
  ASSERT_TRUE(s.selectDot(dotAfterStep(s.state(), 3)));
  EXPECT_EQ(s.state(), 1);
  names = runSlide(s);
  EXPECT_EQ(names.front(), "0101");
  EXPECT_EQ(names.back(), "0125");
}

TEST(CarouselState, LastFrameShowsTheTargetImage) {
  CarouselState s(3);
  // Dot 3 is state 0, so this is slide 1→0, key 10, ending at 2W.
  ASSERT_TRUE(s.selectDot(3));  // from the first straight to the third, over the second
  std::optional<CarouselState::Frame> last;
  while (auto f = s.nextFrame()) last = f;
  ASSERT_TRUE(last);
  EXPECT_TRUE(last->last);
  EXPECT_EQ(last->key, 10);
  EXPECT_EQ(last->offset, 2 * W);
}

TEST(CarouselState, NewChoiceDuringASlideStartsFromItsTarget) {
  CarouselState s(3);
  ASSERT_TRUE(s.selectDot(2));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(s.nextFrame());
  // The new slide starts from the old target, state 2, and its numbering starts again at 01; one
  // of its 25 frames is taken here, so 24 are left.
  ASSERT_TRUE(s.selectDot(3));  // 2 -> 0
  auto f = s.nextFrame();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->name, "2001");
  EXPECT_EQ(runSlide(s).size(), 24u);
}

TEST(CarouselState, FinishJumpsToTheEnd) {
  CarouselState s(3);
  ASSERT_TRUE(s.selectDot(2));
  ASSERT_TRUE(s.nextFrame());
  // finish() gives the slide's last frame, number 25 at its end offset; a second call finds no
  // slide and gives nothing.
  auto f = s.finish();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->number, 25);
  EXPECT_EQ(f->offset, W);
  EXPECT_FALSE(s.sliding());
  EXPECT_FALSE(s.finish());
}

TEST(CarouselState, OneImageOrDisabledNeverSlides) {
  CarouselState one(1);
  EXPECT_FALSE(one.selectDot(2));
  // With one image, or with sliding turned off, the state still follows the dot but no frame is
  // made.
  EXPECT_EQ(one.state(), 2);  // the dot still moves
  EXPECT_FALSE(one.nextFrame());
  CarouselState off(3, false);
  EXPECT_FALSE(off.selectDot(2));
  EXPECT_FALSE(off.sliding());
}

}  // namespace
}  // namespace carousel
