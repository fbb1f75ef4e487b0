/*
 * Drives TestWindow over the fixture layouts with real window messages and checks what comes out:
 * the notifications it records, focus, control places, window sizes and drawn pixels.
 * ControlsWindow opens controls.xml and lays it out before each of its tests, so pos() and
 * centre() give current places. The other tests open their own windows, some with other layouts or
 * a DPI. Further tests exercise parsing, building, images, language texts and calls posted from
 * other threads without a window's message handling.
 */
#include <gtest/gtest.h>

#include <objidl.h>
#include <gdiplus.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "TestWindow.h"
#include "resources/ResourceIds.h"
#include "win/Combo.h"
#include "win/Container.h"
#include "win/ControlFactory.h"
#include "win/Edit.h"
#include "win/Progress.h"
#include "win/Images.h"
#include "win/LanguageTexts.h"
#include "win/SkinArchive.h"
#include "win/Snapshot.h"
#include "win/TextControls.h"

namespace qvtest {
namespace {

using Events = std::vector<std::string>;

class ControlsWindow : public ::testing::Test {
 protected:
  // Layout runs before any test reads pos(), since clicks are aimed at the centres of control
  // rectangles.
  void SetUp() override {
    ASSERT_NE(window.open(), nullptr);
    window.host().layoutNow();
  }
  // ASSERT inside a void helper only returns from the helper. The calling test goes on, with the
  // failure already recorded.
  void click(const wchar_t* name) {
    qvui::Control* c = window.FindControl(name);
    ASSERT_NE(c, nullptr) << qvui::narrow(name);
    mouseClick(window.GetHWND(), centre(*c));
  }
  // Uses EXPECT, not ASSERT, so a missing or mistyped control returns null and the caller must
  // cope with that.
  template <typename T>
  T* find(const wchar_t* name) {
    T* c = window.Find<T>(name);
    EXPECT_NE(c, nullptr) << qvui::narrow(name);
    return c;
  }
  TestWindow window{L"controls.xml"};
};

TEST_F(ControlsWindow, TakesItsSizeFromTheLayout) {
  RECT rc;
  GetWindowRect(window.GetHWND(), &rc);
  EXPECT_EQ(rc.right - rc.left, 400);
  // The layout's size, 400 by 300, overrides the 600 by 400 that open() passes to Create.
  EXPECT_EQ(rc.bottom - rc.top, 300);
}

TEST_F(ControlsWindow, FindsControlsByNameWithTheirTypes) {
  EXPECT_NE(find<qvui::Button>(L"first"), nullptr);
  EXPECT_NE(find<qvui::CheckBox>(L"check"), nullptr);
  EXPECT_NE(find<qvui::Edit>(L"edit"), nullptr);
  EXPECT_NE(find<qvui::Combo>(L"combo"), nullptr);
  EXPECT_NE(find<qvui::Text>(L"link"), nullptr);
  EXPECT_NE(find<qvui::TabLayout>(L"tabs"), nullptr);
  EXPECT_NE(find<qvui::Progress>(L"progress"), nullptr);
  EXPECT_EQ(window.FindControl(L"absent"), nullptr);
  // The root has no name, so only an empty name finds it.
  EXPECT_EQ(window.FindControl(L""), window.host().root()) << "the unnamed root matches the empty name only";
}

TEST_F(ControlsWindow, ButtonClickRaisesOneClick) {
  click(L"first");
  EXPECT_EQ(window.events, (Events{"click:first"}));
}

// Down and up land on different controls. A click needs both on the same one, so nothing is
// raised.
TEST_F(ControlsWindow, PressOnOneControlAndReleaseOnAnotherClicksNothing) {
  const POINT from = centre(*window.FindControl(L"first")), to = centre(*window.FindControl(L"second"));
  SendMessageW(window.GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
  SendMessageW(window.GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
  EXPECT_TRUE(window.events.empty());
}

TEST_F(ControlsWindow, DisabledButtonIsNotClicked) {
  window.FindControl(L"first")->setEnabled(false);
  click(L"first");
  EXPECT_TRUE(window.events.empty());
}

TEST_F(ControlsWindow, HiddenButtonIsNotClicked) {
  // The centre is taken while the button is still laid out, so the click goes where it stood.
  const POINT where = centre(*window.FindControl(L"first"));
  window.FindControl(L"first")->setVisible(false);
  window.host().layoutNow();
  mouseClick(window.GetHWND(), where);
  for (const std::string& e : window.events) EXPECT_NE(e, "click:first");
}

TEST_F(ControlsWindow, MessageHandlerSeesMessagesFirst) {
  // HandleMessage marks button-down and button-up as handled, and the host then never sees them.
  window.swallowMouse = true;
  click(L"first");
  EXPECT_TRUE(window.events.empty());
}

TEST_F(ControlsWindow, CheckBoxReportsTheClickBeforeItToggles) {
  // The check box starts checked. The click is reported with the state before the toggle (1), then
  // the change with the new state (0). The second click reverses this.
  click(L"check");
  EXPECT_EQ(window.events, (Events{"click:check=1", "selectchanged:check=0"}));
  click(L"check");
  EXPECT_EQ(window.events, (Events{"click:check=1", "selectchanged:check=0", "click:check=0", "selectchanged:check=1"}));
}

TEST_F(ControlsWindow, OptionGroupKeepsOneSelected) {
  auto* o1 = find<qvui::Option>(L"opt1");
  auto* o2 = find<qvui::Option>(L"opt2");
  auto* o3 = find<qvui::Option>(L"opt3");
  auto* other = find<qvui::Option>(L"lonely");
  click(L"opt2");
  // opt2 starts unselected, so its click shows =0 and the change =1.
  EXPECT_EQ(window.events, (Events{"click:opt2=0", "selectchanged:opt2=1"}));
  EXPECT_FALSE(o1->isSelected());
  EXPECT_TRUE(o2->isSelected());
  // Clicking the selected option again changes nothing.
  click(L"opt2");
  EXPECT_EQ(window.events.back(), "click:opt2=1");
  EXPECT_TRUE(o2->isSelected());
  // Selecting by code works the same way; another group is left alone.
  other->setSelected(true);
  window.events.clear();
  o3->setSelected(true);
  EXPECT_EQ(window.events, (Events{"selectchanged:opt3=1"}));
  EXPECT_FALSE(o2->isSelected());
  EXPECT_TRUE(other->isSelected());
  // Without raising the notification, for code that only sets state.
  o1->setSelected(true, false);
  EXPECT_EQ(window.events.size(), 1u);
  EXPECT_FALSE(o3->isSelected());
}

TEST_F(ControlsWindow, ComboSelectsHiddenItemsByCodeOnly) {
  auto* combo = find<qvui::Combo>(L"combo");
  ASSERT_EQ(combo->itemCount(), 5);
  EXPECT_EQ(combo->selectedIndex(), 0);
  EXPECT_FALSE(combo->item(2)->isVisible());
  // Item 2 is hidden, yet code may still select it. Re-selecting it returns true and raises
  // nothing.
  EXPECT_TRUE(combo->selectItem(2));
  EXPECT_EQ(window.events, (Events{"itemselect:combo#2"}));
  EXPECT_EQ(combo->selectedIndex(), 2);
  EXPECT_TRUE(combo->selectItem(2));  // the same item: nothing raised
  EXPECT_EQ(window.events.size(), 1u);
  // With 5 items, index 5 and index -1 are both out of range. They are refused and the selection
  // stays at 2.
  EXPECT_FALSE(combo->selectItem(5));
  EXPECT_FALSE(combo->selectItem(-1));
  EXPECT_EQ(combo->selectedIndex(), 2);
}

TEST_F(ControlsWindow, ComboArrowsSkipHiddenItems) {
  auto* combo = find<qvui::Combo>(L"combo");
  window.host().setFocus(combo);
  const HWND hwnd = window.GetHWND();
  // Four presses starting from 0 raise only two events. The visible items are 0, 1 and 3, so the
  // presses go 0 to 1, then 1 to 3, then stop at the last visible item. Up from 3 then skips
  // hidden item 2 and lands on 1.
  for (int i = 0; i < 4; ++i) SendMessageW(hwnd, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(window.events, (Events{"itemselect:combo#1", "itemselect:combo#3"}));
  SendMessageW(hwnd, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(window.events.back(), "itemselect:combo#1");
  EXPECT_EQ(combo->selectedIndex(), 1);
}

TEST_F(ControlsWindow, ComboListChoosesByMouse) {
  auto* combo = find<qvui::Combo>(L"combo");
  click(L"combo");
  const HWND list = combo->dropDownWindow();
  ASSERT_NE(list, nullptr);
  // Visible items: Zero, One, Three; 20 pixels each below a 1-pixel border.
  const LPARAM three = MAKELPARAM(10, 1 + 2 * 20 + 10);
  SendMessageW(list, WM_MOUSEMOVE, 0, three);
  SendMessageW(list, WM_LBUTTONUP, 0, three);
  EXPECT_EQ(window.events, (Events{"itemselect:combo#3"}));
  EXPECT_FALSE(combo->dropDownOpen());
  EXPECT_FALSE(IsWindow(list));
}

TEST_F(ControlsWindow, ComboListClosesWithEscapeWithoutChoosing) {
  auto* combo = find<qvui::Combo>(L"combo");
  click(L"combo");
  const HWND list = combo->dropDownWindow();
  ASSERT_NE(list, nullptr);
  // Down moves within the list, but Escape closes the list without choosing, so the index stays at
  // 0.
  SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
  SendMessageW(list, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(window.events.empty());
  EXPECT_FALSE(combo->dropDownOpen());
  EXPECT_EQ(combo->selectedIndex(), 0);
}

TEST_F(ControlsWindow, TabLayoutShowsOnePage) {
  auto* tabs = find<qvui::TabLayout>(L"tabs");
  qvui::Control* on0 = window.FindControl(L"onpage0");
  qvui::Control* on1 = window.FindControl(L"onpage1");
  EXPECT_EQ(tabs->selectedIndex(), 0);
  EXPECT_TRUE(on0->isShown());
  EXPECT_FALSE(on1->isShown());
  EXPECT_TRUE(tabs->selectItem(1));
  // Finishing the animation before layout gives the new page its final rectangle.
  window.host().finishAnimations();
  window.host().layoutNow();
  EXPECT_EQ(tabs->selectedIndex(), 1);
  EXPECT_FALSE(on0->isShown());
  EXPECT_TRUE(on1->isShown());
  // Both pages share one place; a click there reaches the shown page only.
  EXPECT_EQ(centre(*on0).y, centre(*on1).y);
  click(L"onpage1");
  EXPECT_EQ(window.events, (Events{"click:onpage1"}));
  // Indices 2 and -1 are refused, and the selection stays on page 1.
  EXPECT_FALSE(tabs->selectItem(2));
  EXPECT_FALSE(tabs->selectItem(-1));
  EXPECT_EQ(tabs->selectedIndex(), 1);
}

TEST_F(ControlsWindow, LinkClickRaisesLinkWithItsIndex) {
  // Link rectangles come from drawing the text.
  ASSERT_TRUE(qvui::saveWindowPng(window, L"toolkit-link.png"));
  DeleteFileW(L"toolkit-link.png");
  auto* text = find<qvui::Text>(L"link");
  const RECT& r = text->pos();
  int hits = 0;
  // Samples every 3 pixels along the middle row. Hits must number more than 3 and fewer than width
  // / 6, which is half the samples. For a 300-pixel text that means 100 samples and under 50 hits.
  for (int x = r.left; x < r.right; x += 3) {
    mouseClick(window.GetHWND(), {x, (r.top + r.bottom) / 2});
    if (!window.events.empty()) {
      ++hits;
      EXPECT_EQ(window.events.back(), "link:link#0");
      window.events.clear();
    }
  }
  EXPECT_GT(hits, 3) << "the word 'licence' is a link";
  EXPECT_LT(hits, (r.right - r.left) / 6) << "the rest of the text is not";
}

TEST_F(ControlsWindow, TabMovesFocusAndSpaceOrReturnClicks) {
  const HWND hwnd = window.GetHWND();
  // Posting and pumping sends keys through the message loop, as real typing would. The first Tab
  // focuses first and the second focuses second; Space and Return then each click second.
  PostMessageW(hwnd, WM_KEYDOWN, VK_TAB, 0);
  pump();
  EXPECT_EQ(window.host().focused(), window.FindControl(L"first"));
  PostMessageW(hwnd, WM_KEYDOWN, VK_TAB, 0);
  pump();
  EXPECT_EQ(window.host().focused(), window.FindControl(L"second"));
  PostMessageW(hwnd, WM_KEYDOWN, VK_SPACE, 0);
  PostMessageW(hwnd, WM_KEYDOWN, VK_RETURN, 0);
  pump();
  EXPECT_EQ(window.events, (Events{"click:second", "click:second"}));
  // Escape goes to the window's default-key handler, which takes it.
  PostMessageW(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
  pump();
  EXPECT_EQ(window.escapes, 1);
}

TEST_F(ControlsWindow, TabSkipsHiddenAndDisabledControls) {
  window.FindControl(L"first")->setEnabled(false);
  window.FindControl(L"second")->setVisible(false);
  window.host().layoutNow();
  // Going forward skips the disabled first and the hidden second and lands on check. Going back
  // must not land on the hidden control.
  EXPECT_TRUE(window.host().moveFocus(true));
  EXPECT_EQ(window.host().focused(), window.FindControl(L"check"));
  EXPECT_TRUE(window.host().moveFocus(false));
  EXPECT_NE(window.host().focused(), window.FindControl(L"second"));
}

TEST_F(ControlsWindow, SystemCommandsGoToTheWindowFirst) {
  // OnSysCommand marks SC_CLOSE as handled, so default handling never destroys the window.
  SendMessageW(window.GetHWND(), WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(window.sysCommands, 1);
  EXPECT_TRUE(IsWindow(window.GetHWND())) << "the window handled SC_CLOSE itself";
}

TEST_F(ControlsWindow, TextVisibilityHeightAndBackground) {
  qvui::Control* edit = window.FindControl(L"edit");
  EXPECT_EQ(edit->text(), L"C:\\Program Files");
  // setText must reach the native edit window as well, which GetWindowTextW reads back.
  edit->setText(L"D:\\Elsewhere");
  EXPECT_EQ(edit->text(), L"D:\\Elsewhere");
  wchar_t native[64] = {};
  GetWindowTextW(static_cast<qvui::Edit*>(edit)->editWindow(), native, 64);
  EXPECT_STREQ(native, L"D:\\Elsewhere");

  qvui::Control* tall = window.FindControl(L"tall");
  // A fixed height wins in layout: the laid-out rectangle is 500 pixels tall.
  tall->setFixedHeight(500);
  EXPECT_EQ(tall->fixedHeight(), 500);
  window.host().layoutNow();
  EXPECT_EQ(tall->pos().bottom - tall->pos().top, 500);
  tall->setBkImage(L"skin/dot.png");
  EXPECT_EQ(tall->bkImage(), L"skin/dot.png");
  // Hidden means both not visible and not shown.
  tall->setVisible(false);
  EXPECT_FALSE(tall->isVisible());
  EXPECT_FALSE(tall->isShown());
}

TEST_F(ControlsWindow, ProgressValueStaysInItsRange) {
  auto* p = find<qvui::Progress>(L"progress");
  EXPECT_EQ(p->value(), 30);
  // Values are clamped to the bar's range: 150 becomes 100 and -5 becomes 0.
  p->setValue(150);
  EXPECT_EQ(p->value(), 100);
  p->setValue(-5);
  EXPECT_EQ(p->value(), 0);
}

TEST(WindowScale, LayoutGrowsWithTheDpi) {
  TestWindow w(L"controls.xml");
  // 144 DPI is 1.5 times 96. The 400 by 300 window becomes 600 by 450, and a button 120 by 45 at
  // this scale is 80 by 30 at 96.
  ASSERT_NE(w.open(nullptr, 144), nullptr);
  w.host().layoutNow();
  RECT rc;
  GetWindowRect(w.GetHWND(), &rc);
  EXPECT_EQ(rc.right - rc.left, 600);
  EXPECT_EQ(rc.bottom - rc.top, 450);
  const RECT& first = w.FindControl(L"first")->pos();
  EXPECT_EQ(first.right - first.left, 120);
  EXPECT_EQ(first.bottom - first.top, 45);
}

TEST(WindowSnapshot, WritesThePixelsOfTheWindow) {
  TestWindow w(L"controls.xml");
  ASSERT_NE(w.open(), nullptr);
  const wchar_t* path = L"toolkit-snapshot.png";
  ASSERT_TRUE(qvui::saveWindowPng(w, path));
  {
    Gdiplus::Bitmap png(path);
    ASSERT_EQ(png.GetLastStatus(), Gdiplus::Ok);
    EXPECT_EQ(png.GetWidth(), 400u);
    EXPECT_EQ(png.GetHeight(), 300u);
    // The first button shows the first state of its strip: red.
    const POINT c = centre(*w.FindControl(L"first"));
    Gdiplus::Color px;
    // A point off the button's centre must read pure red.
    png.GetPixel(c.x - 30, c.y - 8, &px);
    EXPECT_EQ(px.GetR(), 255);
    EXPECT_EQ(px.GetG(), 0);
    EXPECT_EQ(px.GetB(), 0);
  }
  DeleteFileW(path);
}

TEST(Images, RegisteredBitmapsDrawByName) {
  qvui::ImageRegistry images;
  images.setSkin(qvui::defaultSkin());
  // The name is written with different case and a backslash, yet still finds the fixture's strip.
  const qvui::ImageEntry* strip = images.get("skin\\STATES.png");  // names ignore case and slash
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->width(), 40);
  EXPECT_EQ(strip->height(), 10);
  EXPECT_EQ(images.get("skin/none.png"), nullptr);

  qvui::Dib source;
  ASSERT_TRUE(source.create(4, 4));
  // Every pixel is green with alpha 0. Because the image is added with alpha off, it must still be
  // drawn as opaque green instead of vanishing.
  for (int i = 0; i < 16; ++i) static_cast<std::uint32_t*>(source.bits())[i] = 0x0000FF00;  // green, alpha 0
  ASSERT_TRUE(images.add("FirstFrame", source.bitmap(), false));

  qvui::Dib target;
  ASSERT_TRUE(target.create(8, 8));
  qvui::MemoryDc dc;
  {
    qvui::SelectObjectScope sel(dc.get(), target.bitmap());
    EXPECT_TRUE(images.draw(dc.get(), RECT{0, 0, 4, 4}, "FirstFrame", 1.0));
    // A file and a source rectangle can be drawn without registering them first. Source x 20 to 24
    // falls in the strip's third state.
    EXPECT_TRUE(images.draw(dc.get(), RECT{4, 4, 8, 8}, "file='skin/states.png' source='20,0,24,4'", 1.0));
    // A source of two numbers is refused, as is a name that matches no registration or file.
    EXPECT_FALSE(images.draw(dc.get(), RECT{0, 0, 8, 8}, "file='skin/states.png' source='1,2'", 1.0));
    EXPECT_FALSE(images.draw(dc.get(), RECT{0, 0, 8, 8}, "nothing.png", 1.0));
  }
  const auto* px = static_cast<const std::uint32_t*>(target.bits());
  // Pixel (1, 1) lies in the first target square and pixel (5, 5) in the second.
  EXPECT_EQ(px[1 * 8 + 1] & 0xFFFFFF, 0x00FF00u) << "registered without alpha: drawn opaque";
  EXPECT_EQ(px[5 * 8 + 5] & 0xFFFFFF, 0x0000FFu) << "third state of the strip is blue";
}

// Lives on the heap and deletes itself once its window is gone; the destructor sets the flag the
// test reads. Nothing may touch the object after ShowModal returns.
class SelfDeletingBox : public TestWindow {
 public:
  SelfDeletingBox(bool* deleted, bool* ownerEnabled) : TestWindow(L"modal.xml"), deleted_(deleted), ownerEnabled_(ownerEnabled) {}
  ~SelfDeletingBox() override { *deleted_ = true; }

 protected:
  // On WM_APP + 1, records whether the owner is enabled while the box runs modally, then closes it
  // twice, so the result that sticks can be checked.
  LRESULT HandleCustomMessage(UINT msg, WPARAM, LPARAM, bool& handled) override {
    handled = msg == WM_APP + 1;
    if (handled) {
      *ownerEnabled_ = IsWindowEnabled(GetWindow(GetHWND(), GW_OWNER)) != FALSE;
      Close(7);
      Close(9);  // the first close gives the result
    }
    return 0;
  }
  void OnFinalMessage(HWND) override { delete this; }

 private:
  bool* deleted_;
  bool* ownerEnabled_;
};

TEST(ModalWindow, DisablesItsOwnerUntilItCloses) {
  TestWindow owner(L"modal.xml");
  ASSERT_NE(owner.open(), nullptr);
  bool deleted = false, ownerEnabledDuring = true;
  auto* box = new SelfDeletingBox(&deleted, &ownerEnabledDuring);
  ASSERT_NE(box->open(owner.GetHWND()), nullptr);
  // Posted before ShowModal, so the modal loop itself dispatches the message and the box closes
  // from inside it with code 7.
  PostMessageW(box->GetHWND(), WM_APP + 1, 0, 0);
  const UINT code = box->ShowModal();
  EXPECT_EQ(code, 7u);
  EXPECT_FALSE(ownerEnabledDuring);
  EXPECT_TRUE(IsWindowEnabled(owner.GetHWND()));
  EXPECT_TRUE(deleted) << "the box deleted itself after its window was gone";
}

TEST(ModalWindow, QuitMessageEndsTheModalLoopAndStaysQueued) {
  TestWindow owner(L"modal.xml");
  ASSERT_NE(owner.open(), nullptr);
  TestWindow box(L"modal.xml");
  ASSERT_NE(box.open(owner.GetHWND()), nullptr);
  // The quit message is queued before the modal loop starts. The loop must end, re-enable the
  // owner and leave WM_QUIT queued with its code 3 for the outer loop.
  PostQuitMessage(3);
  box.ShowModal();
  EXPECT_TRUE(IsWindowEnabled(owner.GetHWND()));
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(m.wParam, 3u);
}

TEST(BrokenLayouts, WindowStillWorksWithWhatItHas) {
  struct Case {
    const wchar_t* layout;
    const wchar_t* present;  // a control that must exist, or null
  } cases[] = {{L"missing.xml", nullptr}, {L"broken.xml", nullptr}, {L"unknown.xml", L"kept"}};
  for (const Case& c : cases) {
    TestWindow w(c.layout);
    ASSERT_NE(w.open(), nullptr) << qvui::narrow(c.layout);
    w.host().layoutNow();
    EXPECT_EQ(w.FindControl(L"gizmo"), nullptr);
    if (c.present) {
      ASSERT_NE(w.FindControl(c.present), nullptr);
      EXPECT_EQ(w.FindControl(c.present)->text(), L"still here");
    }
    mouseClick(w.GetHWND(), {10, 10});
    EXPECT_TRUE(qvui::saveWindowPng(w, L"toolkit-broken.png"));
    DeleteFileW(L"toolkit-broken.png");
  }
}

TEST(BrokenLayouts, UnknownElementsAndAttributesAreReportedOnce) {
  auto skin = qvui::defaultSkin();
  qvui::LayoutResult layout = qvui::parseLayout("unknown.xml", skin->reader());
  ASSERT_TRUE(layout.ok);
  // Parsing reports only the missing include. Building then reports the unknown element and the
  // unknown attribute once each, in that order.
  ASSERT_EQ(layout.problems.size(), 1u);  // the missing include
  qvui::BuiltTree tree = qvui::buildControls(layout.root, nullptr, nullptr);
  ASSERT_EQ(tree.problems.size(), 2u);
  EXPECT_NE(tree.problems[0].find("Gizmo"), std::string::npos) << tree.problems[0];
  EXPECT_NE(tree.problems[1].find("sparkle"), std::string::npos) << tree.problems[1];
}

TEST(TemporaryTree, ReadsTextsOfAnotherFile) {
  auto skin = qvui::defaultSkin();
  std::unique_ptr<qvui::Control> tree = qvui::loadControlTree(*skin, "language/language_test.xml");
  ASSERT_NE(tree, nullptr);
  auto* page = dynamic_cast<qvui::Container*>(tree->findByName(L"install_page"));
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->count(), 2u);
  EXPECT_EQ(page->at(0)->name(), L"first");
  EXPECT_EQ(page->at(0)->text(), L"Erste");
  // A missing file and a broken file both give null instead of a partial tree.
  EXPECT_EQ(qvui::loadControlTree(*skin, "language/missing.xml"), nullptr);
  EXPECT_EQ(qvui::loadControlTree(*skin, "broken.xml"), nullptr);
}

// Whatever blocks a file has are read; the toolkit knows no block by name.
TEST(LanguageTexts, ReadsEveryNamedBlockOfTheFile) {
  using Entries = std::map<std::wstring, std::wstring>;
  qvui::LanguageTexts texts;
  ASSERT_TRUE(texts.load(*qvui::defaultSkin(), "language_blocks.xml"));
  // page() returns a block's entries by name. text() gives an empty string for an absent key or an
  // absent block.
  EXPECT_EQ(texts.page(L"greeting"), (Entries{{L"hello", L"Hallo"}})) << "the first of two blocks of one name counts";
  EXPECT_EQ(texts.page(L"inner"), (Entries{{L"deep", L"Tief"}})) << "a layout in a block is a block of its own";
  EXPECT_EQ(texts.page(L"farewell"), (Entries{{L"bye", L"Ciao"}}));
  EXPECT_TRUE(texts.page(L"lang").empty()) << "a layout holding only layouts has no entries";
  EXPECT_EQ(texts.text(L"farewell", L"bye"), L"Ciao");
  EXPECT_EQ(texts.text(L"farewell", L"hello"), L"");
  EXPECT_EQ(texts.text(L"absent", L"hello"), L"");
  qvui::LanguageTexts missing;
  EXPECT_FALSE(missing.load(*qvui::defaultSkin(), "missing.xml"));
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

TEST(UiThreadCalls, RunInTheOrderOtherThreadsPostThem) {
  TestWindow w(L"modal.xml");
  ASSERT_NE(w.open(), nullptr);
  std::vector<int> order;
  std::thread worker([&] {
    // All six posts happen and the worker is joined before pump(). The calls then run together on
    // this thread, in the order posted, and only this thread touches order.
    for (int i = 0; i < 5; ++i) w.PostToUi([&order, i] { order.push_back(i); });
    w.PostToUi([&order] { order.push_back(99); });
  });
  worker.join();
  pump();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 99}));
}

TEST(UiThreadCalls, CallOnUiWaitsUntilTheCallRan) {
  TestWindow w(L"modal.xml");
  ASSERT_NE(w.open(), nullptr);
  const DWORD ui = GetCurrentThreadId();
  DWORD ranOn = 0;
  bool returned = false;
  std::thread worker([&] {
    // CallOnUi blocks the worker until the UI thread has run the call. The main thread therefore
    // runs its own message loop until the worker's thread message arrives; without that loop both
    // threads would wait forever.
    returned = w.CallOnUi([&] { ranOn = GetCurrentThreadId(); });
    PostThreadMessageW(ui, WM_APP + 9, 0, 0);
  });
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) && m.message != WM_APP + 9) DispatchMessageW(&m);
  worker.join();
  EXPECT_TRUE(returned);
  EXPECT_EQ(ranOn, ui);
  // On the window's own thread it runs at once.
  int direct = 0;
  // Called on the window's own thread, the function runs at once, before CallOnUi returns.
  EXPECT_TRUE(w.CallOnUi([&] { ++direct; }));
  EXPECT_EQ(direct, 1);
}

TEST(UiThreadCalls, RefusedOnceTheWindowIsGone) {
  TestWindow w(L"modal.xml");
  ASSERT_NE(w.open(), nullptr);
  DestroyWindow(w.GetHWND());
  // After DestroyWindow both calls are refused with false.
  EXPECT_FALSE(w.PostToUi([] {}));
  EXPECT_FALSE(w.CallOnUi([] {}));
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

TEST_F(ControlsWindow, CaptionAreaDragsExceptOverControls) {
  const HWND hwnd = window.GetHWND();
  auto hit = [&](int x, int y) {
    POINT pt{x, y};
    // WM_NCHITTEST takes screen coordinates, so each client point is converted first.
    ClientToScreen(hwnd, &pt);
    return SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
  };
  EXPECT_EQ(hit(350, 10), HTCAPTION) << "empty part of the top 30 pixels";
  EXPECT_EQ(hit(40, 10), HTCLIENT) << "the first button";
  EXPECT_EQ(hit(350, 60), HTCLIENT) << "below the caption area";
}

TEST_F(ControlsWindow, VerticalTabSwitchSlidesThenSettles) {
  auto* tabs = find<qvui::TabLayout>(L"tabs");
  // selectItem starts a slide. The loop waits up to 50 ms at a time for messages, pumping between
  // waits, for at most 3000 ms in all.
  ASSERT_TRUE(tabs->selectItem(1));
  EXPECT_TRUE(tabs->animating());
  const DWORD start = GetTickCount();
  while (tabs->animating() && GetTickCount() - start < 3000) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    pump();
  }
  EXPECT_FALSE(tabs->animating());
  EXPECT_EQ(tabs->selectedIndex(), 1);
}

TEST_F(ControlsWindow, WheelScrollsTheScrollingContainer) {
  qvui::Control* tall = window.FindControl(L"tall");
  const int top = tall->pos().top;
  POINT pt = centre(*window.FindControl(L"scroller"));
  ClientToScreen(window.GetHWND(), &pt);
  // Wheel positions are in screen coordinates. A negative delta scrolls down, moving tall upward.
  SendMessageW(window.GetHWND(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), MAKELPARAM(pt.x, pt.y));
  window.host().layoutNow();
  EXPECT_LT(tall->pos().top, top);
  // Ten notches back up exceed the distance scrolled, and the top is clamped to its original
  // place.
  SendMessageW(window.GetHWND(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(10 * WHEEL_DELTA)), MAKELPARAM(pt.x, pt.y));
  window.host().layoutNow();
  EXPECT_EQ(tall->pos().top, top) << "scrolling stops at the top";
}

TEST(WindowScale, DpiChangeLaysTheWindowOutAgain) {
  TestWindow w(L"controls.xml");
  ASSERT_NE(w.open(nullptr, 0), nullptr);  // the monitor's DPI
  const int before = w.host().dpi();
  RECT suggested{0, 0, 400 * 2, 300 * 2};
  // Doubles the DPI with a suggested rectangle. Starting at 96 DPI, the window becomes MulDiv(400,
  // 192, 96) = 800 wide and the first button 160.
  SendMessageW(w.GetHWND(), 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(before * 2, before * 2), reinterpret_cast<LPARAM>(&suggested));
  w.host().layoutNow();
  EXPECT_EQ(w.host().dpi(), before * 2);
  RECT rc;
  GetWindowRect(w.GetHWND(), &rc);
  EXPECT_EQ(rc.right - rc.left, MulDiv(400, before * 2, 96));
  const RECT& first = w.FindControl(L"first")->pos();
  EXPECT_EQ(first.right - first.left, MulDiv(80, before * 2, 96));
}

TEST(SkinResource, WindowsReadTheArchiveFromTheProgramsResources) {
  auto skin = qvui::SkinArchive::fromResource(GetModuleHandleW(nullptr), KROVLIN_RES_SKIN_ARCHIVE);
  ASSERT_NE(skin, nullptr);
  EXPECT_TRUE(skin->contains("controls.xml"));
  // An id with no archive behind it gives null.
  EXPECT_EQ(qvui::SkinArchive::fromResource(GetModuleHandleW(nullptr), 139), nullptr);
  TestWindow w(L"modal.xml");
  w.SetSkin(skin);
  ASSERT_NE(w.open(), nullptr);
  EXPECT_NE(w.FindControl(L"ok"), nullptr);
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// Whether the edit window's font has a glyph for every letter of its text.
bool FontHasEveryLetter(HWND edit) {
  const int n = GetWindowTextLengthW(edit);
  // The buffer has room for the terminator GetWindowTextW writes, then is cut back to n letters.
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  GetWindowTextW(edit, text.data(), n + 1);
  text.resize(static_cast<size_t>(n));
  std::vector<WORD> glyphs(text.size());
  HDC dc = GetDC(edit);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(edit, WM_GETFONT, 0, 0)));
  // The font is selected into the DC so its glyphs are looked up. Letters it lacks are marked
  // 0xFFFF, and the old object is restored before the DC is released.
  const DWORD got = GetGlyphIndicesW(dc, text.c_str(), n, glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
  SelectObject(dc, old);
  ReleaseDC(edit, dc);
  // A short count also means failure, since not every letter was looked up.
  if (got != static_cast<DWORD>(n)) return false;
  for (WORD g : glyphs)
    if (g == 0xFFFF) return false;
  return true;
}

HFONT FontOf(HWND edit) { return reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)); }

TEST(EditField, DrawsLettersItsFamilyLacksInOneThatHasThem) {
  TestWindow w(L"controls.xml");
  ASSERT_NE(w.open(), nullptr);
  w.host().layoutNow();
  auto* edit = static_cast<qvui::Edit*>(w.FindControl(L"edit"));
  const HWND native = edit->editWindow();
  const HFONT skinFont = FontOf(native);
  ASSERT_NE(skinFont, nullptr);
  ASSERT_TRUE(FontHasEveryLetter(native));
  // Holds letters the skin's font family lacks, per the steps below.
  const std::wstring cjk = L"C:\\\u7a0b\u5e8f \u540d\u524d \ud504\ub85c\uadf8\ub7a8";

  struct Step {
    const char* how;
    bool byWindow;  // else by the user, in the edit window
    std::wstring text;
    bool skinFamily;  // the layout's own font
  };
  // Text set by the window and text typed or pasted into the edit window must both switch fonts.
  // The field must switch to another font for letters the family lacks and back to the layout's
  // own font when the family covers them again.
  const Step steps[] = {
      {"set by the window", true, cjk, false},
      {"typed over in Latin letters", false, L"C:\\Programs", true},
      {"pasted over", false, cjk, false},
      {"Polish letters (the skin's family has them)", false, L"C:\\Programy \u0141\u00f3d\u017a", true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.how);
    if (step.byWindow) {
      edit->setText(step.text);
    } else {
      // What a user's typing or paste does: the edit window's own text changes.
      SendMessageW(native, EM_SETSEL, 0, -1);
      SendMessageW(native, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(step.text.c_str()));
    }
    EXPECT_EQ(edit->text(), step.text);
    EXPECT_TRUE(FontHasEveryLetter(native));
    // Compares font handles: only steps whose letters the skin family covers keep the layout's own
    // font.
    EXPECT_EQ(FontOf(native) == skinFont, step.skinFamily);
  }
}

TEST(EditField, KeepsItsTextAfterTheWindowIsGone) {
  TestWindow w(L"controls.xml");
  ASSERT_NE(w.open(), nullptr);
  qvui::Control* edit = w.FindControl(L"edit");
  edit->setText(L"E:\\Kept");
  DestroyWindow(w.GetHWND());
  // The control's text must still read back after its native edit window has been destroyed with
  // the window.
  EXPECT_EQ(edit->text(), L"E:\\Kept");
}

}  // namespace
}  // namespace qvtest
