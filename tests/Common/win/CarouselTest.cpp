// The carousel on the running page of a window built from the shipped main-window layout:
// captions drawn on the images, the automatic step, dot selection, one frame per tick.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "Common/ImageCarousel.h"
#include "DialogsTestSupport.h"
#include "win/Images.h"
#include "win/LanguageTexts.h"
#include "win/SkinArchive.h"
#include "win/Snapshot.h"

namespace dialogs_test {
namespace {

using carousel::kFrameHeight;
using carousel::kFrameWidth;

// Reads the 32-bit pixel at column x, row y, taking rows as width() pixels packed one after
// another; x and y must lie inside the image.
std::uint32_t pixel(const qvui::ImageEntry& e, int x, int y) {
  return static_cast<const std::uint32_t*>(e.pixels.bits())[static_cast<std::size_t>(y) * e.width() + x];
}

// Compares the red, green and blue bytes (bits 16 to 23, 8 to 15 and 0 to 7), each within
// tolerance, and ignores the top byte. For example, 0x00FF7F00 against 250, 130, 0 with tolerance
// 8 differs by 5, 3 and 0, so it passes.
bool similar(std::uint32_t px, int r, int g, int b, int tolerance) {
  return std::abs(static_cast<int>((px >> 16) & 0xFF) - r) <= tolerance &&
         std::abs(static_cast<int>((px >> 8) & 0xFF) - g) <= tolerance &&
         std::abs(static_cast<int>(px & 0xFF) - b) <= tolerance;
}

// The tests step the carousel themselves: the automatic step must never come while one runs,
// however slow the machine.
constexpr unsigned kNoAutomaticStep = 24u * 60u * 60u * 1000u;

class CarouselTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(owner_.open(), nullptr);
    owner_.showRunningPage();
    pump();
  }
  void TearDown() override {
    // The host's pointer is cleared first so that a late timer or selection message reaching the
    // host is not forwarded to a carousel that is being destroyed.
    owner_.carousel = nullptr;
    carousel_.reset();
  }
  // The options put the automatic step out of reach and count the images in the host's registry.
  // owner_.carousel is set so the host forwards WM_TIMER and select-changed notifications, which
  // the tests' clicks and sent timers rely on.
  ImageCarousel& make(int softwareId = 0, const std::wstring& font = L"Microsoft YaHei") {
    CarouselOptions o;
    o.stepIntervalMs = kNoAutomaticStep;
    o.imageCount = ImageCarousel::CountImages(owner_.host().images());
    o.captionFont = font;
    o.softwareId = softwareId;
    carousel_ = std::make_unique<ImageCarousel>(owner_, true, o);
    owner_.carousel = carousel_.get();
    return *carousel_;
  }
  std::wstring shown() const { return owner_.FindControl(L"image_play")->bkImage(); }
  qvui::Option* dot(int n) { return owner_.Find<qvui::Option>(L"image_play_option" + std::to_wstring(n)); }
  void snapshot(const std::string& name) { EXPECT_TRUE(qvui::saveWindowPng(owner_, screenshotPath(name))); }

  HostWindow owner_;
  std::unique_ptr<ImageCarousel> carousel_;
};

TEST_F(CarouselTest, CountsTheShippedImages) { EXPECT_EQ(ImageCarousel::CountImages(owner_.host().images()), 3); }

// State runs 1, 2, 0, 1 in this test, with the third image reading as 0. A slide takes 25 frame
// ticks, and the frame names end in the tick number: 1212 after twelve ticks and 1225 at the end.
TEST_F(CarouselTest, AdvancesOnTicksAndDots) {
  ImageCarousel& c = make();
  ASSERT_TRUE(c.Build());
  c.Start();
  EXPECT_EQ(shown(), L"FirstFrame");
  EXPECT_EQ(c.State(), 1);
  EXPECT_TRUE(dot(1)->isSelected());
  EXPECT_FALSE(c.Sliding());
  snapshot("carousel-1-first");

  // The automatic step: the second dot, then one frame per frame tick.
  SendMessageW(owner_.GetHWND(), WM_TIMER, carousel::kStepTimerId, 0);
  EXPECT_EQ(c.State(), 2);
  EXPECT_TRUE(dot(2)->isSelected());
  ASSERT_TRUE(c.Sliding());
  EXPECT_EQ(shown(), L"FirstFrame") << "nothing moves before the first frame tick";
  for (int i = 1; i <= 12; ++i) {
    c.OnTimer(carousel::kFrameTimerId);
    EXPECT_EQ(shown(), qvui::widen(carousel::frameName(12, i)));
  }
  snapshot("carousel-2-sliding");
  // A repaint keeps the frame of the moment.
  InvalidateRect(owner_.GetHWND(), nullptr, TRUE);
  UpdateWindow(owner_.GetHWND());
  // Repainting must neither advance nor reset the slide; the control still names the frame reached
  // after twelve ticks.
  EXPECT_EQ(shown(), L"1212");
  for (int i = 13; i <= 25; ++i) c.OnTimer(carousel::kFrameTimerId);
  EXPECT_EQ(shown(), L"1225");
  EXPECT_FALSE(c.Sliding());
  snapshot("carousel-3-second");

  // The last frame is the second image of the strip.
  qvui::ImageRegistry& images = owner_.host().images();
  // Merge is the strip the frames are cut from: the three images plus a copy of the first, hence
  // four frame widths.
  const qvui::ImageEntry* strip = images.get("Merge");
  const qvui::ImageEntry* last = images.get("1225");
  ASSERT_TRUE(strip && last);
  EXPECT_EQ(strip->width(), 4 * kFrameWidth);
  // Sample points at the left edge, the middle and the last column of the frame must match the
  // strip one frame width in, so the finished slide shows the second image unmoved.
  for (int y : {10, 150, 290})
    for (int x : {0, 325, 649}) EXPECT_EQ(pixel(*last, x, y), pixel(*strip, kFrameWidth + x, y)) << x << "," << y;

  // A click on the third dot slides there on the real frame timer.
  owner_.host().layoutNow();
  // layoutNow runs first so that the dot's position, and thus centre(), is current before the
  // click.
  mouseClick(owner_.GetHWND(), centre(*dot(3)));
  EXPECT_EQ(c.State(), 0);
  EXPECT_TRUE(dot(3)->isSelected());
  ASSERT_TRUE(c.Sliding());
  // Here the real frame timer drives the slide, so messages are pumped until it ends rather than
  // ticked by hand.
  ASSERT_TRUE(pumpUntil([&] { return !c.Sliding(); }));
  EXPECT_EQ(shown(), L"2025");
  snapshot("carousel-4-third");

  // And on around to the copy of the first image.
  SendMessageW(owner_.GetHWND(), WM_TIMER, carousel::kStepTimerId, 0);
  EXPECT_EQ(c.State(), 1);
  ASSERT_TRUE(pumpUntil([&] { return !c.Sliding(); }));
  EXPECT_EQ(shown(), L"0125");
}

// Right to left: the first dot stands rightmost and the next image comes in from the left,
// every image the right way round.
TEST_F(CarouselTest, RightToLeftTheNextImageComesFromTheLeft) {
  owner_.SetRightToLeft(true);
  owner_.host().layoutNow();
  EXPECT_GT(dot(1)->pos().left, dot(3)->pos().left);
  ImageCarousel& c = make();
  ASSERT_TRUE(c.Build());
  c.Start();
  EXPECT_EQ(shown(), L"FirstFrame");
  qvui::ImageRegistry& images = owner_.host().images();
  const qvui::ImageEntry* strip = images.get("Merge");
  const qvui::ImageEntry* first = images.get("FirstFrame");
  ASSERT_TRUE(strip && first);
  ASSERT_EQ(strip->width(), 4 * kFrameWidth);
  // In this direction the strip holds the first image twice: at its end, three frame widths in,
  // and at its start.
  for (int y : {10, 150, 290})
    for (int x : {0, 325, 649}) {
      EXPECT_EQ(pixel(*strip, 3 * kFrameWidth + x, y), pixel(*first, x, y)) << "the first image at the end";
      EXPECT_EQ(pixel(*strip, x, y), pixel(*first, x, y)) << "its copy at the start";
    }

  SendMessageW(owner_.GetHWND(), WM_TIMER, carousel::kStepTimerId, 0);
  ASSERT_TRUE(c.Sliding());
  c.OnTimer(carousel::kFrameTimerId);
  const qvui::ImageEntry* opening = images.get(carousel::frameName(12, 1));
  ASSERT_NE(opening, nullptr);
  // One step in, the frame starts 26 pixels before the first image: the second image's
  // right edge shows at the left.
  for (int y : {10, 150, 290})
    for (int x : {0, 25, 26, 649})
      EXPECT_EQ(pixel(*opening, x, y), pixel(*strip, 3 * kFrameWidth - 26 + x, y)) << x << "," << y;
  for (int i = 2; i <= 12; ++i) c.OnTimer(carousel::kFrameTimerId);
  snapshot("carousel-rtl-sliding");
  for (int i = 13; i <= 25; ++i) c.OnTimer(carousel::kFrameTimerId);
  EXPECT_FALSE(c.Sliding());
  const qvui::ImageEntry* last = images.get("1225");
  ASSERT_NE(last, nullptr);
  for (int y : {10, 150, 290})
    for (int x : {0, 325, 649}) EXPECT_EQ(pixel(*last, x, y), pixel(*strip, 2 * kFrameWidth + x, y)) << x << "," << y;
}

TEST_F(CarouselTest, StopEndsASlideOnItsImage) {
  ImageCarousel& c = make();
  ASSERT_TRUE(c.Build());
  c.Start();
  owner_.host().layoutNow();
  mouseClick(owner_.GetHWND(), centre(*dot(3)));
  ASSERT_TRUE(c.Sliding());
  c.OnTimer(carousel::kFrameTimerId);
  // A Stop after a single tick must jump to the slide's last frame, 1025, and leave the state at
  // the clicked dot's 0.
  c.Stop();
  EXPECT_FALSE(c.Sliding());
  EXPECT_EQ(shown(), L"1025");
  // No step after the stop: the timer is gone, a late tick is still the carousel's own.
  pump();
  EXPECT_EQ(c.State(), 0);
}

TEST_F(CarouselTest, CaptionsAreDrawnInTheirColour) {
  struct Row {
    int softwareId;
    int r, g, b;
    const char* name;
  };
  // Software ids 10 and 3 select a white and a grey caption; each is checked in a fresh carousel.
  const Row rows[] = {{10, 255, 255, 255, "white"}, {3, 74, 74, 74, "grey"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ImageCarousel& c = make(row.softwareId);
    ASSERT_TRUE(c.Build());
    qvui::ImageRegistry& images = owner_.host().images();
    const qvui::ImageEntry* raw = images.get("skin\\anima\\1.png");
    const qvui::ImageEntry* first = images.get("FirstFrame");
    ASSERT_TRUE(raw && first);
    ASSERT_EQ(raw->width(), kFrameWidth);
    int changedInCaption = 0, inColour = 0, changedElsewhere = 0;
    for (int y = 0; y < kFrameHeight; ++y) {
      for (int x = 0; x < kFrameWidth; ++x) {
        // The caption box spans x 30 to 619 and y 40 to 139 of the first frame. A pixel counts as
        // changed when any channel differs from the raw image by more than 8.
        const bool inBox = x >= 30 && x < 620 && y >= 40 && y < 140;
        const bool changed = !similar(pixel(*first, x, y), (pixel(*raw, x, y) >> 16) & 0xFF, (pixel(*raw, x, y) >> 8) & 0xFF,
                                   pixel(*raw, x, y) & 0xFF, 8);
        if (inBox && changed) ++changedInCaption;
        if (inBox && similar(pixel(*first, x, y), row.r, row.g, row.b, 12)) ++inColour;
        if (!inBox && changed) ++changedElsewhere;
      }
    }
    // More than 200 changed pixels and more than 50 caption-coloured ones show that text was
    // drawn. No change outside the box shows that nothing else was painted over.
    EXPECT_GT(changedInCaption, 200);
    EXPECT_GT(inColour, 50);
    EXPECT_EQ(changedElsewhere, 0);
    // Cleared in TearDown's order so that the next make() replaces a carousel the host no longer
    // points at.
    owner_.carousel = nullptr;
    carousel_.reset();
  }
}

// The Japanese captions are set into anima_text_1 to anima_text_3 before Build, and the test
// expects them drawn. Any exact pixel difference from the raw image inside the caption box counts,
// and more than 200 are required.
TEST_F(CarouselTest, CaptionsInAScriptTheFontLacks) {
  qvui::LanguageTexts texts;
  ASSERT_TRUE(texts.load(*qvui::defaultSkin(), "language_japanese.xml"));
  for (int k = 1; k <= 3; ++k) {
    const std::wstring name = L"anima_text_" + std::to_wstring(k);
    owner_.FindControl(name)->setText(texts.text(L"install_page", name));
  }
  ImageCarousel& c = make(0, L"Meiryo UI");
  ASSERT_TRUE(c.Build());
  c.Start();
  snapshot("carousel-ja-first");
  const qvui::ImageEntry* raw = owner_.host().images().get("skin\\anima\\1.png");
  const qvui::ImageEntry* first = owner_.host().images().get("FirstFrame");
  ASSERT_TRUE(raw && first);
  int changed = 0;
  for (int y = 40; y < 140; ++y)
    for (int x = 30; x < 620; ++x) changed += pixel(*first, x, y) != pixel(*raw, x, y);
  EXPECT_GT(changed, 200);
}

// Built by hand to force imageCount to 1. The strip is then the image and its copy, two frame
// widths wide, and a step moves the dots but starts no slide.
TEST_F(CarouselTest, OneImageNeverSlides) {
  CarouselOptions o;
  o.stepIntervalMs = kNoAutomaticStep;
  o.imageCount = 1;
  o.captionFont = L"Arial";
  carousel_ = std::make_unique<ImageCarousel>(owner_, true, o);
  owner_.carousel = carousel_.get();
  ASSERT_TRUE(carousel_->Build());
  carousel_->Start();
  EXPECT_EQ(shown(), L"FirstFrame");
  EXPECT_EQ(owner_.host().images().get("Merge")->width(), 2 * kFrameWidth);
  SendMessageW(owner_.GetHWND(), WM_TIMER, carousel::kStepTimerId, 0);
  EXPECT_TRUE(dot(2)->isSelected()) << "the dots still move";
  EXPECT_FALSE(carousel_->Sliding());
  EXPECT_EQ(shown(), L"FirstFrame");
}

}  // namespace
}  // namespace dialogs_test
