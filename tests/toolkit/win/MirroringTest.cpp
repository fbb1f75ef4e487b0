// Right-to-left windows: the whole layout mirrored, texts aligned from the right, directional
// images flipped, paths still reading left to right, and the direction switched at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "TestWindow.h"
#include "win/Combo.h"
#include "win/Container.h"
#include "win/Edit.h"
#include "win/GdiHandles.h"
#include "win/Progress.h"
#include "win/TextControls.h"

namespace qvtest {
namespace {

// Controls by their name, or by their path of child indices when they have none.
using Places = std::map<std::wstring, RECT>;

int clientWidth(const qvui::WindowBase& w) {
  RECT rc;
  GetClientRect(w.GetHWND(), &rc);
  return rc.right;
}

void collect(qvui::Control& c, const std::wstring& path, Places& places) {
  if (c.pos().right > c.pos().left) places[c.name().empty() ? path : c.name()] = c.pos();
  if (auto* box = dynamic_cast<qvui::Container*>(&c))
    for (std::size_t i = 0; i < box->count(); ++i) collect(*box->at(i), path + L"/" + std::to_wstring(i), places);
}

// Every control that the layout gave room, as it stands now.
Places currentPlaces(qvui::WindowBase& w) {
  Places places;
  collect(*w.host().root(), L"", places);
  return places;
}

Places placesOf(qvui::WindowBase& w) {
  w.host().layoutIfPending();
  return currentPlaces(w);
}

RECT mirrored(const RECT& r, int width) { return {width - r.right, r.top, width - r.left, r.bottom}; }

std::string show(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// Each control of `rtl` stands where the mirror image of its place in `ltr` is.
void expectMirrorOf(const Places& ltr, const Places& rtl, int width, const std::string& what) {
  EXPECT_EQ(ltr.size(), rtl.size()) << what;
  for (const auto& [name, r] : ltr) {
    auto it = rtl.find(name);
    ASSERT_NE(it, rtl.end()) << what << ": " << qvui::narrow(name);
    EXPECT_EQ(show(it->second), show(mirrored(r, width))) << what << ": " << qvui::narrow(name);
  }
}

// The edit window of a field, in client coordinates.
RECT childPlace(HWND parent) {
  HWND child = FindWindowExW(parent, nullptr, L"EDIT", nullptr);
  RECT r{};
  if (!child) return r;
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The window's controls drawn into memory, read pixel by pixel.
class Picture {
 public:
  explicit Picture(qvui::WindowBase& w) {
    RECT rc;
    GetClientRect(w.GetHWND(), &rc);
    w.host().layoutIfPending();
    if (!dib_.create(rc.right, rc.bottom)) return;
    qvui::MemoryDc dc;
    qvui::SelectObjectScope sel(dc.get(), dib_.bitmap());
    w.host().render(dc.get(), rc, true);
  }
  std::uint32_t at(int x, int y) const {
    if (x < 0 || y < 0 || x >= dib_.width() || y >= dib_.height()) return 0;
    return static_cast<const std::uint32_t*>(dib_.bits())[y * dib_.width() + x] & 0xFFFFFF;
  }
  // The leftmost column inside `r` with a dark pixel (ink); -1 for none.
  int firstInk(const RECT& r) const {
    for (int x = r.left; x < r.right; ++x)
      for (int y = r.top; y < r.bottom; ++y) {
        const std::uint32_t p = at(x, y);
        if (((p >> 16) & 0xFF) < 128 && ((p >> 8) & 0xFF) < 128 && (p & 0xFF) < 128) return x;
      }
    return -1;
  }

 private:
  qvui::Dib dib_;
};

constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kDot = 0x0080FF;

class MirroredWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(ltr.open(), nullptr);
    rtl.SetRightToLeft(true);
    ASSERT_NE(rtl.open(), nullptr);
    width = clientWidth(rtl);
    ASSERT_EQ(width, clientWidth(ltr));
  }
  TestWindow ltr{L"mirror.xml"};
  TestWindow rtl{L"mirror.xml"};
  int width = 0;
};

TEST_F(MirroredWindow, EachControlStandsAtItsMirrorPlace) {
  ASSERT_TRUE(rtl.IsRightToLeft());
  ASSERT_FALSE(ltr.IsRightToLeft());
  const Places left = placesOf(ltr), right = placesOf(rtl);
  ASSERT_GE(left.size(), 16u);
  expectMirrorOf(left, right, width, "mirror.xml");
  // Order turns round with the places: the first of a row stands rightmost.
  EXPECT_GT(right.at(L"first").left, right.at(L"last").right);
  // The scroll bar goes to the other edge too.
  auto* scroller = rtl.Find<qvui::VerticalLayout>(L"scroller");
  auto* ltrScroller = ltr.Find<qvui::VerticalLayout>(L"scroller");
  ASSERT_TRUE(scroller && scroller->scrollBar() && ltrScroller && ltrScroller->scrollBar());
  ASSERT_TRUE(scroller->scrollBar()->active());
  EXPECT_EQ(show(scroller->scrollBar()->rect()), show(mirrored(ltrScroller->scrollBar()->rect(), width)));
  // The field's edit window follows its control.
  EXPECT_EQ(show(childPlace(rtl.GetHWND())),
            show(mirrored(childPlace(ltr.GetHWND()), width)));
}

TEST_F(MirroredWindow, ClicksFindTheControlsAtTheirMirroredPlaces) {
  mouseClick(rtl.GetHWND(), centre(*rtl.FindControl(L"last")));
  mouseClick(rtl.GetHWND(), centre(*rtl.FindControl(L"check")));
  EXPECT_EQ(rtl.events, (std::vector<std::string>{"click:last", "click:check=0", "selectchanged:check=1"}));
}

TEST_F(MirroredWindow, TextsStartFromTheRightButAPathReadsFromTheLeft) {
  const Picture lp(ltr), rp(rtl);
  // A text's words stand at its right edge (where they were drawn shows in its link).
  RECT link{}, ltrLink{};
  auto* words = rtl.Find<qvui::Text>(L"words");
  ASSERT_TRUE(words && words->linkRect(0, link));
  ASSERT_TRUE(ltr.Find<qvui::Text>(L"words")->linkRect(0, ltrLink));
  EXPECT_EQ(ltrLink.left, ltr.FindControl(L"words")->pos().left);
  EXPECT_EQ(link.right, words->pos().right);

  // The path field: the same text, drawn from the field's left edge after its (mirrored)
  // margin, in both directions; its edit window keeps the left-to-right styles.
  auto* path = rtl.Find<qvui::Edit>(L"path");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->text(), L"C:\\Program Files\\Quorvelant");
  const RECT field = path->pos(), ltrField = ltr.FindControl(L"path")->pos();
  const int ltrInk = lp.firstInk(ltrField), rtlInk = rp.firstInk(field);
  ASSERT_GE(ltrInk, 0);
  ASSERT_GE(rtlInk, 0);
  EXPECT_LE(ltrInk - ltrField.left, 6 + 3);
  EXPECT_LE(rtlInk - field.left, 2 + 3) << "the margin's sides swap, the text stays at the left";
  HWND edit = FindWindowExW(rtl.GetHWND(), nullptr, L"EDIT", nullptr);
  ASSERT_NE(edit, nullptr);
  const LONG_PTR style = GetWindowLongPtrW(edit, GWL_STYLE), ex = GetWindowLongPtrW(edit, GWL_EXSTYLE);
  EXPECT_EQ(style & (ES_RIGHT | ES_CENTER), 0);
  EXPECT_EQ(ex & (WS_EX_RTLREADING | WS_EX_RIGHT | WS_EX_LAYOUTRTL | WS_EX_LEFTSCROLLBAR), 0);
}

TEST_F(MirroredWindow, DirectionalImagesFlipAndOthersDoNot) {
  const Picture lp(ltr), rp(rtl);
  auto sides = [](const Picture& p, const RECT& r) {
    const int y = (r.top + r.bottom) / 2;
    return std::make_pair(p.at(r.left + 2, y), p.at(r.right - 3, y));
  };
  // The strip's first state is red on its left half and green on its right.
  EXPECT_EQ(sides(lp, ltr.FindControl(L"arrow")->pos()), std::make_pair(kRed, kGreen));
  EXPECT_EQ(sides(rp, rtl.FindControl(L"arrow")->pos()), std::make_pair(kGreen, kRed)) << "marked mirror='true'";
  EXPECT_EQ(sides(lp, ltr.FindControl(L"logo")->pos()), std::make_pair(kRed, kGreen));
  EXPECT_EQ(sides(rp, rtl.FindControl(L"logo")->pos()), std::make_pair(kRed, kGreen)) << "a picture is not turned";
}

TEST_F(MirroredWindow, ProgressFillsFromTheRight) {
  const Picture lp(ltr), rp(rtl);
  const RECT bar = rtl.FindControl(L"progress")->pos();
  const int y = (bar.top + bar.bottom) / 2, quarter = (bar.right - bar.left) / 4;
  EXPECT_EQ(lp.at(bar.left + 2, y), kDot);
  EXPECT_NE(lp.at(bar.right - 3, y), kDot);
  EXPECT_EQ(rp.at(bar.right - 3, y), kDot);
  EXPECT_EQ(rp.at(bar.right - quarter + 3, y), kDot);
  EXPECT_NE(rp.at(bar.right - quarter - 3, y), kDot);
  EXPECT_NE(rp.at(bar.left + 2, y), kDot);
}

TEST_F(MirroredWindow, SwitchesAtOnceBothWays) {
  const Places left = placesOf(ltr);
  const RECT ltrEdit = childPlace(ltr.GetHWND());
  for (int round = 0; round < 2; ++round) {
    ltr.SetRightToLeft(true);
    // No message handled in between: the places and the edit window have moved already.
    Places now = currentPlaces(ltr);
    expectMirrorOf(left, now, width, "to right to left, round " + std::to_string(round));
    EXPECT_EQ(show(childPlace(ltr.GetHWND())), show(mirrored(ltrEdit, width)));
    ltr.SetRightToLeft(false);
    EXPECT_FALSE(ltr.IsRightToLeft());
    now = currentPlaces(ltr);
    EXPECT_EQ(now.size(), left.size());
    for (const auto& [name, r] : left) EXPECT_EQ(show(now[name]), show(r)) << "back: " << qvui::narrow(name);
    EXPECT_EQ(show(childPlace(ltr.GetHWND())), show(ltrEdit));
  }
}

TEST(MirroredBox, TakesItsOwnersDirectionUnlessTold) {
  TestWindow rtlOwner(L"controls.xml"), ltrOwner(L"controls.xml");
  rtlOwner.SetRightToLeft(true);
  ASSERT_NE(rtlOwner.open(), nullptr);
  ASSERT_NE(ltrOwner.open(), nullptr);
  TestWindow fromRtl(L"modal.xml"), fromLtr(L"modal.xml"), told(L"modal.xml");
  ASSERT_NE(fromRtl.open(rtlOwner.GetHWND()), nullptr);
  ASSERT_NE(fromLtr.open(ltrOwner.GetHWND()), nullptr);
  told.SetRightToLeft(false);
  ASSERT_NE(told.open(rtlOwner.GetHWND()), nullptr);
  EXPECT_TRUE(fromRtl.IsRightToLeft());
  EXPECT_FALSE(fromLtr.IsRightToLeft());
  EXPECT_FALSE(told.IsRightToLeft());
}

// The shipped windows as a whole: every control of the main window (all its pages), the
// message boxes and the splash at the mirror place, at 100 % and 150 %.
class MirroredShippedWindow : public ::testing::TestWithParam<std::tuple<const wchar_t*, int>> {};

TEST_P(MirroredShippedWindow, EachControlStandsAtItsMirrorPlace) {
  const auto [layout, dpi] = GetParam();
  TestWindow ltr(layout), rtl(layout);
  ltr.SetSkin(shippedSkin());
  rtl.SetSkin(shippedSkin());
  rtl.SetRightToLeft(true);
  ASSERT_NE(ltr.open(nullptr, dpi), nullptr);
  ASSERT_NE(rtl.open(nullptr, dpi), nullptr);
  const Places left = placesOf(ltr);
  ASSERT_GE(left.size(), 4u);
  expectMirrorOf(left, placesOf(rtl), clientWidth(rtl), qvui::narrow(layout) + " at " + std::to_string(dpi));
}

INSTANTIATE_TEST_SUITE_P(Skin, MirroredShippedWindow,
                         ::testing::Combine(::testing::Values(L"InstallMainWnd.xml", L"MessageBox.xml",
                                                              L"MessageBox_down.xml", L"transWnd.xml"),
                                            ::testing::Values(96, 144)));

}  // namespace
}  // namespace qvtest
