// What every window gets for users who do not use the mouse or the default look: the
// keyboard (Tab order, focus mark, Return and Space, Alt+F4), scaling per monitor, high
// contrast colours, and what screen readers read (MSAA).
#include <gtest/gtest.h>

#include <objidl.h>
#include <gdiplus.h>
#include <oleacc.h>
#include <wrl/client.h>

#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TestWindow.h"
#include "win/Accessible.h"
#include "win/Combo.h"
#include "win/Container.h"
#include "win/Edit.h"
#include "win/LanguageTexts.h"
#include "win/Progress.h"
#include "win/SkinArchive.h"
#include "win/Snapshot.h"
#include "win/TextControls.h"

namespace qvtest {
namespace {

using Microsoft::WRL::ComPtr;
using Events = std::vector<std::string>;
using Names = std::vector<std::string>;

// Posts a key as the message loop gets it; Shift is set in the thread's key state,
// which is what the toolkit reads.
void key(HWND hwnd, WPARAM vk, bool shift = false, LPARAM flags = 0) {
  // Reads the thread's whole 256-key state, changes only Shift and writes it back, so the other
  // keys keep their state.
  BYTE keys[256];
  GetKeyboardState(keys);
  // 0x80 is the high bit, which key-state reads report as "down".
  keys[VK_SHIFT] = shift ? 0x80 : 0;
  SetKeyboardState(keys);
  // The low word of lParam is the repeat count and must be at least 1. Callers may add bit 29 or
  // bit 30 through flags.
  PostMessageW(hwnd, WM_KEYDOWN, vk, flags | 1);
  // The posted key must be handled before Shift is released, otherwise the toolkit would see an
  // unshifted key.
  pump();
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
}

// The system's focus, which the reader's focus answer follows. Windows of other test programs
// take it at any moment, so the cases that ask for it run in a slot of their own (OWN_SLOT in
// this folder's CMakeLists.txt) and take it first.
void takeFocus(HWND hwnd) {
  SetForegroundWindow(hwnd);
  SetFocus(hwnd);
  pump();
}

// Gives "" when nothing has the focus. For a Text control it appends "#" and the index of its
// focused link, e.g. "terms#1".
std::string focusName(qvui::WindowBase& w) {
  qvui::Control* c = w.host().focused();
  if (!c) return "";
  std::string name = qvui::narrow(c->name());
  if (auto* text = dynamic_cast<qvui::Text*>(c)) name += "#" + std::to_string(text->focusedLink());
  return name;
}

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << "rgb(" << c.r << "," << c.g << "," << c.b << ")"; }

// Splits a GDI COLORREF into channels so it can be compared with snapshot pixels.
Rgb rgbOf(COLORREF c) { return {GetRValue(c), GetGValue(c), GetBValue(c)}; }

// A snapshot of the window, kept in the test's folder to be looked at.
class Snapshot {
 public:
  // Saves the window as a PNG, then loads it with GDI+; ok_ is true only when both steps succeed.
  Snapshot(qvui::WindowBase& w, const std::wstring& file) : path_(file) {
    ok_ = qvui::saveWindowPng(w, path_);
    if (ok_) bitmap_ = std::make_unique<Gdiplus::Bitmap>(path_.c_str());
    // The && stops bitmap_ from being used when saving failed and it is still null.
    ok_ = ok_ && bitmap_->GetLastStatus() == Gdiplus::Ok;
  }
  bool ok() const { return ok_; }
  // Callers must check ok() first, because bitmap_ is null after a failed save.
  Rgb at(int x, int y) const {
    Gdiplus::Color c;
    bitmap_->GetPixel(x, y, &c);
    return {c.GetR(), c.GetG(), c.GetB()};
  }
  // How many pixels of the rectangle have this colour (give or take a little).
  int count(const RECT& rc, Rgb want, int tolerance = 8) const {
    // Scans rows top to bottom-1 and columns left to right-1, as RECT edges are exclusive. A pixel
    // counts when each channel is within tolerance, e.g. 248 matches 255 at tolerance 8.
    int n = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
      for (int x = rc.left; x < rc.right; ++x) {
        const Rgb p = at(x, y);
        if (std::abs(p.r - want.r) <= tolerance && std::abs(p.g - want.g) <= tolerance && std::abs(p.b - want.b) <= tolerance) ++n;
      }
    return n;
  }

 private:
  std::wstring path_;
  bool ok_ = false;
  std::unique_ptr<Gdiplus::Bitmap> bitmap_;
};

// Opens keyboard.xml, shows it, gives it the focus and lays it out at once, so control positions
// are known before the first key.
class KeyboardWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(window.open(), nullptr);
    window.ShowWindow();
    SetFocus(window.GetHWND());
    window.host().layoutNow();
  }
  TestWindow window{L"keyboard.xml"};
};

// Ten presses visit the nine stops and then wrap back to "back".
TEST_F(KeyboardWindow, TabVisitsEveryControlInLayoutOrderAndWraps) {
  // Disabled and hidden buttons are skipped; each link of a text is a stop of its own.
  const Names forward{"back", "next", "agree", "small", "large", "folder", "language", "terms#0", "terms#1", "back"};
  Names seen;
  for (std::size_t i = 0; i < forward.size(); ++i) {
    key(window.GetHWND(), VK_TAB);
    seen.push_back(focusName(window));
  }
  EXPECT_EQ(seen, forward);

  // This starts where the forward walk ended, on "back", so the first Shift+Tab wraps to the last
  // stop, and the tenth press wraps again.
  const Names backward{"terms#1", "terms#0", "language", "folder", "large", "small", "agree", "next", "back", "terms#1"};
  seen.clear();
  for (std::size_t i = 0; i < backward.size(); ++i) {
    key(window.GetHWND(), VK_TAB, true);
    seen.push_back(focusName(window));
  }
  EXPECT_EQ(seen, backward);
}

TEST_F(KeyboardWindow, TabLeavesTheEditFieldToo) {
  // Six Tabs from nothing reach "folder", the sixth stop of the forward order.
  for (int i = 0; i < 6; ++i) key(window.GetHWND(), VK_TAB);
  auto* edit = window.Find<qvui::Edit>(L"folder");
  ASSERT_EQ(window.host().focused(), edit);
  EXPECT_EQ(GetFocus(), edit->editWindow()) << "typing goes to the edit field";
  // The Tab arrives at the edit window, which the toolkit sees first.
  key(edit->editWindow(), VK_TAB);
  // The next stop after the edit; the system focus must come back to the main window.
  EXPECT_EQ(focusName(window), "language");
  EXPECT_EQ(GetFocus(), window.GetHWND());
}

// Return and Space raise what a mouse click raises, in the same order, for each kind of
// button; a held key presses once.
TEST(KeyboardPress, RaisesWhatTheMouseRaises) {
  // tabs is the number of Tab presses from a fresh window to reach the control, matching its place
  // in the forward order.
  struct Case {
    const wchar_t* name;
    int tabs;
    WPARAM vk;
  } cases[] = {{L"back", 1, VK_RETURN}, {L"back", 1, VK_SPACE}, {L"agree", 3, VK_SPACE}, {L"agree", 3, VK_RETURN},
               {L"large", 5, VK_SPACE}, {L"small", 4, VK_SPACE}};
  for (const Case& c : cases) {
    // Two fresh windows per case, so each event list holds one click and one key press and nothing
    // else.
    TestWindow byMouse(L"keyboard.xml");
    ASSERT_NE(byMouse.open(), nullptr);
    byMouse.host().layoutNow();
    mouseClick(byMouse.GetHWND(), centre(*byMouse.FindControl(c.name)));

    TestWindow byKey(L"keyboard.xml");
    ASSERT_NE(byKey.open(), nullptr);
    byKey.host().layoutNow();
    for (int i = 0; i < c.tabs; ++i) key(byKey.GetHWND(), VK_TAB);
    ASSERT_EQ(byKey.host().focused(), byKey.FindControl(c.name)) << qvui::narrow(c.name);
    key(byKey.GetHWND(), c.vk);
    // Bit 30 of lParam marks the key as already down. This second message must not press again, so
    // the key's events still equal the one click's.
    key(byKey.GetHWND(), c.vk, false, 1 << 30);  // auto-repeat of the same key
    EXPECT_FALSE(byMouse.events.empty());
    EXPECT_EQ(byKey.events, byMouse.events) << qvui::narrow(c.name) << " key " << c.vk;
  }
}

TEST_F(KeyboardWindow, ReturnFollowsTheFocusedLink) {
  // Nine Tabs reach the second link of "terms".
  for (int i = 0; i < 9; ++i) key(window.GetHWND(), VK_TAB);
  ASSERT_EQ(focusName(window), "terms#1");
  key(window.GetHWND(), VK_RETURN);
  // Shift+Tab moves back to the first link, which Space then follows: both keys follow a link.
  key(window.GetHWND(), VK_TAB, true);
  key(window.GetHWND(), VK_SPACE);
  EXPECT_EQ(window.events, (Events{"link:terms#1", "link:terms#0"}));
}

TEST_F(KeyboardWindow, EscapeStaysWithTheWindowWhileAButtonHasTheFocus) {
  // One Tab puts the focus on a button before Escape is sent.
  key(window.GetHWND(), VK_TAB);
  key(window.GetHWND(), VK_ESCAPE);
  EXPECT_EQ(window.escapes, 1);
  EXPECT_TRUE(window.events.empty());
}

TEST_F(KeyboardWindow, AltF4IsTheSystemCloseWhereverTheFocusIs) {
  // lParam is repeat count 1 plus bit 29, the Alt-down context code that WM_SYSKEYDOWN carries.
  PostMessageW(window.GetHWND(), WM_SYSKEYDOWN, VK_F4, 1 | (1 << 29));
  pump();
  EXPECT_EQ(window.sysCommands, 1);
  // From inside the edit field as well.
  auto* edit = window.Find<qvui::Edit>(L"folder");
  // With the focus in the edit, the system key arrives at its child edit window rather than the
  // main window.
  window.host().setFocus(edit);
  PostMessageW(edit->editWindow(), WM_SYSKEYDOWN, VK_F4, 1 | (1 << 29));
  pump();
  EXPECT_EQ(window.sysCommands, 2);
  EXPECT_TRUE(IsWindow(window.GetHWND())) << "the window's handler took SC_CLOSE";
}

TEST_F(KeyboardWindow, FocusMarkShowsOnAnyBackgroundAfterKeyboardUse) {
  const RECT back = window.FindControl(L"back")->pos();
  const RECT next = window.FindControl(L"next")->pos();
  // The mark's top line: two pixels inside the button.
  auto line = [](const RECT& r) { return RECT{r.left + 2, r.top + 2, r.right - 2, r.top + 3}; };
  const Rgb white{255, 255, 255}, black{0, 0, 0};

  // Before any key use, no pixel of the mark's line is exactly black or white.
  Snapshot before(window, L"toolkit-focus-none.png");
  ASSERT_TRUE(before.ok());
  EXPECT_EQ(before.count(line(back), white, 0) + before.count(line(back), black, 0), 0);

  key(window.GetHWND(), VK_TAB);
  Snapshot onBack(window, L"toolkit-focus-back.png");
  ASSERT_TRUE(onBack.ok());
  // A dotted mark of black on white needs more than a third of the line's pixels in each colour.
  const int width = line(back).right - line(back).left;
  EXPECT_GT(onBack.count(line(back), black, 0), width / 3) << "dotted";
  EXPECT_GT(onBack.count(line(back), white, 0), width / 3) << "on white, so dark skins show it";

  // A skin with its own focused image gets the mark too.
  key(window.GetHWND(), VK_TAB);
  Snapshot onNext(window, L"toolkit-focus-next.png");
  ASSERT_TRUE(onNext.ok());
  EXPECT_GT(onNext.count(line(next), black, 0), width / 3);
  EXPECT_EQ(onNext.count(line(back), black, 0), 0) << "the mark left the first button";

  // The focused link is marked around its words.
  for (int i = 0; i < 6; ++i) key(window.GetHWND(), VK_TAB);
  ASSERT_EQ(focusName(window), "terms#0");
  Snapshot onLink(window, L"toolkit-focus-link.png");
  ASSERT_TRUE(onLink.ok());
  RECT link;
  ASSERT_TRUE(window.Find<qvui::Text>(L"terms")->linkRect(0, link));
  // More than three black pixels on the top row of the link's rectangle.
  EXPECT_GT(onLink.count({link.left, link.top, link.right, link.top + 1}, black, 0), 3);

  // A mouse click focuses without the mark, as the system does.
  mouseClick(window.GetHWND(), centre(*window.FindControl(L"back")));
  Snapshot byMouse(window, L"toolkit-focus-mouse.png");
  ASSERT_TRUE(byMouse.ok());
  EXPECT_EQ(window.host().focused(), window.FindControl(L"back"));
  // No white on the mark's line: the click focused "back" without drawing the mark.
  EXPECT_EQ(byMouse.count(line(back), white, 0), 0);
}

// Layout sizes at 100 %, 150 % and 200 %: the window, its controls and its fonts.
TEST(Scale, WindowsAndBoxesAreLaidOutAtEachScale) {
  // Taken on the first pass at 96 dpi and used by the later passes, so 96 must stay first in the
  // list.
  int font96 = 0;
  for (int dpi : {96, 144, 192}) {
    TestWindow w(L"keyboard.xml");
    ASSERT_NE(w.open(nullptr, dpi), nullptr);
    w.host().layoutNow();
    RECT rc;
    GetWindowRect(w.GetHWND(), &rc);
    // The layout is 300 by 200 at 96 dpi; at 144 dpi MulDiv gives 450 by 300.
    EXPECT_EQ(rc.right - rc.left, MulDiv(300, dpi, 96)) << dpi;
    EXPECT_EQ(rc.bottom - rc.top, MulDiv(200, dpi, 96)) << dpi;
    const RECT& back = w.FindControl(L"back")->pos();
    EXPECT_EQ(back.left, MulDiv(10, dpi, 96)) << dpi;
    EXPECT_EQ(back.right - back.left, MulDiv(80, dpi, 96)) << dpi;
    EXPECT_EQ(back.bottom - back.top, MulDiv(30, dpi, 96)) << dpi;
    // Fonts are made at the scale, not stretched.
    const int font = w.host().fonts().metrics(0).tmHeight;
    if (dpi == 96) font96 = font;
    // Heights may differ by 2 from a straight scaling of the 96 dpi font, because the font is made
    // at each scale.
    EXPECT_NEAR(font, MulDiv(font96, dpi, 96), 2) << dpi;
    Snapshot shot(w, L"toolkit-scale-" + std::to_wstring(dpi) + L".png");
    ASSERT_TRUE(shot.ok());

    // A box opened over the window takes the window's scale.
    TestWindow box(L"modal.xml");
    // With an owner window and 0 for the dpi, the box is expected to take its owner's scale.
    ASSERT_NE(box.open(w.GetHWND(), 0), nullptr);
    EXPECT_EQ(box.host().dpi(), dpi);
    GetWindowRect(box.GetHWND(), &rc);
    EXPECT_EQ(rc.right - rc.left, MulDiv(200, dpi, 96));
    EXPECT_EQ(rc.bottom - rc.top, MulDiv(100, dpi, 96));
  }
}

TEST(Scale, MonitorChangeMovesToTheSuggestedPlaceAndLaysOutAgain) {
  TestWindow w(L"keyboard.xml");
  // With 0 for the dpi, the window picks its own scale, which dpi() then reports.
  ASSERT_NE(w.open(nullptr, 0), nullptr);
  w.host().layoutNow();
  const int before = w.host().dpi();
  const int fontBefore = w.host().fonts().metrics(0).tmHeight;
  const int after = before * 2;
  RECT suggested{40, 50, 40 + MulDiv(300, after, 96), 50 + MulDiv(200, after, 96)};
  // wParam carries the new dpi in both words, and lParam points at the rectangle the window must
  // move to.
  SendMessageW(w.GetHWND(), 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(after, after), reinterpret_cast<LPARAM>(&suggested));
  w.host().layoutNow();
  RECT rc;
  GetWindowRect(w.GetHWND(), &rc);
  EXPECT_EQ(rc.left, 40);
  EXPECT_EQ(rc.top, 50);
  EXPECT_EQ(rc.right - rc.left, MulDiv(300, after, 96));
  EXPECT_EQ(rc.bottom - rc.top, MulDiv(200, after, 96));
  EXPECT_EQ(w.FindControl(L"back")->pos().right - w.FindControl(L"back")->pos().left, MulDiv(80, after, 96));
  // At twice the dpi the font must grow by more than half.
  EXPECT_GT(w.host().fonts().metrics(0).tmHeight, fontBefore * 3 / 2);
  // The edit window follows: its place and its font.
  auto* edit = w.Find<qvui::Edit>(L"folder");
  RECT er;
  GetWindowRect(edit->editWindow(), &er);
  // Turns the edit window's screen rectangle into the main window's client coordinates; the RECT
  // is passed as two POINTs.
  MapWindowPoints(nullptr, w.GetHWND(), reinterpret_cast<POINT*>(&er), 2);
  EXPECT_GE(er.left, edit->pos().left);
  EXPECT_LE(er.right, edit->pos().right);
  // The edit window must use the font the host gives for -1 at the new scale.
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(edit->editWindow(), WM_GETFONT, 0, 0)), w.host().fonts().get(-1));
}

// A high-contrast palette to put in place of the system's, with colours that differ from the
// skin's.
qvui::SystemColours contrastColours() {
  qvui::SystemColours c;
  c.highContrast = true;
  c.windowText = RGB(255, 255, 0);
  c.window = RGB(0, 0, 128);
  c.highlight = RGB(0, 255, 0);
  c.highlightText = RGB(0, 0, 0);
  c.grayText = RGB(128, 128, 128);
  c.hotLight = RGB(0, 255, 255);
  return c;
}

TEST_F(KeyboardWindow, HighContrastDrawsTextAndMarksInTheSystemColours) {
  const qvui::SystemColours sys = contrastColours();
  const RECT caption = window.FindControl(L"caption")->pos();
  const RECT body{0, 0, 300, 200};

  Snapshot skin(window, L"toolkit-contrast-off.png");
  ASSERT_TRUE(skin.ok());
  // The skin's own grey is at the caption's top-right corner, and the contrast text colour appears
  // nowhere in the body.
  EXPECT_EQ(skin.at(caption.right - 3, caption.top + 3), (Rgb{0x30, 0x30, 0x30}));
  EXPECT_EQ(skin.count(body, rgbOf(sys.windowText), 0), 0);

  // From here the window draws with the given palette instead of the system's.
  window.SetColoursOverride(sys);
  key(window.GetHWND(), VK_TAB);  // the mark on the first button
  Snapshot contrast(window, L"toolkit-contrast-on.png");
  ASSERT_TRUE(contrast.ok());
  // These asserts use a tolerance of 40 for antialiased text and 0 for the focus mark's solid
  // pixels.
  EXPECT_EQ(contrast.at(caption.right - 3, caption.top + 3), rgbOf(sys.window)) << "behind the text";
  EXPECT_EQ(contrast.at(2, 2), rgbOf(sys.window)) << "the dark skin background is gone";
  EXPECT_GT(contrast.count(caption, rgbOf(sys.windowText), 40), 10) << "the text";
  EXPECT_GT(contrast.count(window.FindControl(L"off")->pos(), rgbOf(sys.grayText), 40), 10) << "disabled text";
  RECT link;
  ASSERT_TRUE(window.Find<qvui::Text>(L"terms")->linkRect(1, link));
  EXPECT_GT(contrast.count(link, rgbOf(sys.hotLight), 40), 5) << "links";
  const RECT back = window.FindControl(L"back")->pos();
  EXPECT_GT(contrast.count({back.left + 2, back.top + 2, back.right - 2, back.top + 3}, rgbOf(sys.highlight), 0), 40)
      << "the focus mark";

  // Back to the system's own state (no high contrast under the test's system).
  window.SetColoursOverride(std::nullopt);
  HIGHCONTRASTW hc{};
  hc.cbSize = sizeof(hc);
  // The host is expected to match the system's real high-contrast flag once the override is
  // cleared.
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(hc), &hc, 0));
  EXPECT_EQ(window.host().highContrast(), (hc.dwFlags & HCF_HIGHCONTRASTON) != 0);
  // The skin colour check runs only when the system is not itself in high contrast.
  if (!window.host().highContrast()) {
    Snapshot again(window, L"toolkit-contrast-back.png");
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.at(caption.right - 3, caption.top + 3), (Rgb{0x30, 0x30, 0x30}));
  }
}

TEST_F(KeyboardWindow, SystemColoursAreReadAgainWhenTheSystemSaysTheyChanged) {
  // The lambda captures this local by reference and returns a copy on each call, so later changes
  // reach the host when it asks again.
  qvui::SystemColours system;  // what the system answers: no high contrast at first
  window.host().setColoursSource([&system] { return system; });
  EXPECT_FALSE(window.host().highContrast());
  system = contrastColours();
  EXPECT_FALSE(window.host().highContrast()) << "read when the system says, not on every paint";
  // Each of WM_SYSCOLORCHANGE, WM_SETTINGCHANGE with SPI_SETHIGHCONTRAST and WM_THEMECHANGED must
  // make the host read the source again.
  SendMessageW(window.GetHWND(), WM_SYSCOLORCHANGE, 0, 0);
  EXPECT_TRUE(window.host().highContrast());
  EXPECT_EQ(window.host().colours().window, RGB(0, 0, 128));
  system.highContrast = false;
  SendMessageW(window.GetHWND(), WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
  EXPECT_FALSE(window.host().highContrast());
  system = contrastColours();
  SendMessageW(window.GetHWND(), WM_THEMECHANGED, 0, 0);
  EXPECT_TRUE(window.host().highContrast());
  // Removes the source before the captured local goes out of scope, so the host cannot call the
  // lambda after that.
  window.host().setColoursSource(nullptr);
}

// --- Screen readers ---------------------------------------------------------------

class ComApartment {
 public:
  // The result is kept because CoUninitialize must balance only a successful call, S_FALSE
  // included.
  ComApartment() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  HRESULT hr_;
};

// A VARIANT that clears itself.
struct Var {
  VARIANT v;
  Var() { VariantInit(&v); }
  // Makes a VT_I4 child id, the form the IAccessible calls take.
  explicit Var(long id) {
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
  }
  ~Var() { VariantClear(&v); }
  Var(const Var&) = delete;
  Var& operator=(const Var&) = delete;
};

// Takes ownership of the BSTR and frees it; null gives "". SysStringLen is used so the length does
// not stop at an embedded null.
std::string takeBstr(BSTR b) {
  std::string s = b ? qvui::narrow(std::wstring(b, SysStringLen(b))) : std::string();
  SysFreeString(b);
  return s;
}

// role and state stay 0 and value stays empty when the matching call does not return S_OK.
struct Child {
  std::string name;
  long role = 0;
  long state = 0;
  std::string value;
};

// Everything a screen reader would read from the window, through the system's calls.
class Reader {
 public:
  // hr is kept so that each test can assert it before touching acc.
  explicit Reader(HWND hwnd) {
    hr = AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                    reinterpret_cast<void**>(acc.GetAddressOf()));
  }
  // Asks for the count, then fetches every child from index 0. Each must be a simple element with
  // a VT_I4 id, not an object of its own, and each VARIANT is cleared after reading.
  std::vector<long> childIds() {
    long count = 0;
    EXPECT_EQ(acc->get_accChildCount(&count), S_OK);
    std::vector<VARIANT> kids(static_cast<std::size_t>(count));
    long got = 0;
    EXPECT_EQ(AccessibleChildren(acc.Get(), 0, count, kids.data(), &got), S_OK);
    EXPECT_EQ(got, count);
    std::vector<long> ids;
    for (long i = 0; i < got; ++i) {
      EXPECT_EQ(kids[static_cast<std::size_t>(i)].vt, VT_I4) << "simple elements";
      ids.push_back(kids[static_cast<std::size_t>(i)].lVal);
      VariantClear(&kids[static_cast<std::size_t>(i)]);
    }
    return ids;
  }
  // The name is taken even when get_accName fails, since takeBstr turns null into "".
  Child child(long id) {
    Child c;
    Var self(id);
    BSTR b = nullptr;
    acc->get_accName(self.v, &b);
    c.name = takeBstr(b);
    Var role, state;
    if (acc->get_accRole(self.v, &role.v) == S_OK) c.role = role.v.lVal;
    if (acc->get_accState(self.v, &state.v) == S_OK) c.state = state.v.lVal;
    // Reset so that a failed get_accValue does not leave the already freed name BSTR in b.
    b = nullptr;
    if (acc->get_accValue(self.v, &b) == S_OK) c.value = takeBstr(b);
    return c;
  }
  // Linear search by name. 0 means "not found", which is also CHILDID_SELF, so callers must check
  // for it.
  long find(const std::string& name) {
    for (long id : childIds())
      if (child(id).name == name) return id;
    return 0;
  }
  HRESULT hr;
  ComPtr<IAccessible> acc;
};

// The keyboard fixture with a COM apartment held for the whole test.
class ScreenReader : public KeyboardWindow {
 protected:
  ComApartment com;
};

TEST_F(ScreenReader, ReadsNameRoleStateAndValueOfEveryControl) {
  Reader reader(window.GetHWND());
  ASSERT_EQ(reader.hr, S_OK);
  struct Expected {
    const char* name;
    long role;
    long state;  // of the states below
    const char* value;
  };
  // Only these bits are compared, so states such as focused or hot-tracked do not break the row.
  constexpr long F = STATE_SYSTEM_FOCUSABLE, U = STATE_SYSTEM_UNAVAILABLE, I = STATE_SYSTEM_INVISIBLE,
                 C = STATE_SYSTEM_CHECKED, L = STATE_SYSTEM_LINKED, R = STATE_SYSTEM_READONLY;
  constexpr long kChecked = F | U | I | C | L | R;
  // Expected in layout order, which is the order of child ids 1 to 15.
  const Expected expected[] = {
      {"Back", ROLE_SYSTEM_PUSHBUTTON, F, ""},
      {"Next", ROLE_SYSTEM_PUSHBUTTON, F, ""},
      {"Off", ROLE_SYSTEM_PUSHBUTTON, U, ""},
      {"Gone", ROLE_SYSTEM_PUSHBUTTON, I, ""},
      {"I agree", ROLE_SYSTEM_CHECKBUTTON, F, ""},  // named by the label beside it
      {"I agree", ROLE_SYSTEM_STATICTEXT, 0, ""},
      {"Small", ROLE_SYSTEM_RADIOBUTTON, F | C, ""},
      {"Large", ROLE_SYSTEM_RADIOBUTTON, F, ""},
      {"Install folder", ROLE_SYSTEM_TEXT, F, "C:\\Krovlin"},
      {"Language", ROLE_SYSTEM_COMBOBOX, F, "English"},
      {"Read the licence and the privacy notice.", ROLE_SYSTEM_STATICTEXT, F, ""},
      {"licence", ROLE_SYSTEM_LINK, F | L, ""},
      {"privacy notice", ROLE_SYSTEM_LINK, F | L, ""},
      {"Low contrast", ROLE_SYSTEM_STATICTEXT, 0, ""},
      {"Download", ROLE_SYSTEM_PROGRESSBAR, R, "40%"},
  };
  const std::vector<long> ids = reader.childIds();
  ASSERT_EQ(ids.size(), std::size(expected));
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // Child ids are the positions in that order, counted from 1.
    EXPECT_EQ(ids[i], static_cast<long>(i + 1));
    const Child c = reader.child(ids[i]);
    EXPECT_EQ(c.name, expected[i].name) << i;
    EXPECT_EQ(c.role, expected[i].role) << c.name;
    EXPECT_EQ(c.state & kChecked, expected[i].state) << c.name;
    EXPECT_EQ(c.value, expected[i].value) << c.name;
  }
  // The client object itself, and its parent from the system.
  const Child self = reader.child(CHILDID_SELF);
  EXPECT_EQ(self.role, ROLE_SYSTEM_CLIENT);
  EXPECT_EQ(self.name, "toolkit test");
  ComPtr<IDispatch> parent;
  EXPECT_EQ(reader.acc->get_accParent(parent.GetAddressOf()), S_OK);
  EXPECT_NE(parent, nullptr);
  // Where a control is, on the screen.
  long x = 0, y = 0, cx = 0, cy = 0;
  // Child 1 is "back". Its place is in screen coordinates: the client origin plus the control's
  // position.
  ASSERT_EQ(reader.acc->accLocation(&x, &y, &cx, &cy, Var(1).v), S_OK);
  POINT origin{0, 0};
  ClientToScreen(window.GetHWND(), &origin);
  const RECT& back = window.FindControl(L"back")->pos();
  EXPECT_EQ(x, origin.x + back.left);
  EXPECT_EQ(y, origin.y + back.top);
  EXPECT_EQ(cx, back.right - back.left);
  EXPECT_EQ(cy, back.bottom - back.top);
  Var hit;
  // A point two pixels inside Back's top-left corner must hit child 1.
  ASSERT_EQ(reader.acc->accHitTest(x + 2, y + 2, &hit.v), S_OK);
  EXPECT_EQ(hit.v.lVal, 1);
  Var bad;
  // An id beyond the last child is refused with E_INVALIDARG.
  EXPECT_EQ(reader.acc->get_accRole(Var(99).v, &bad.v), E_INVALIDARG);
}

TEST_F(ScreenReader, FollowsFocusAndStateChanges) {
  Reader reader(window.GetHWND());
  ASSERT_EQ(reader.hr, S_OK);
  // The reader's focus answer follows the system focus, so the window takes it before asking.
  takeFocus(window.GetHWND());
  key(window.GetHWND(), VK_TAB);
  Var focus;
  ASSERT_EQ(reader.acc->get_accFocus(&focus.v), S_OK);
  ASSERT_EQ(focus.v.vt, VT_I4);
  EXPECT_EQ(focus.v.lVal, 1);
  EXPECT_NE(reader.child(1).state & STATE_SYSTEM_FOCUSED, 0);
  // Eight more Tabs go from "back" to the second link, child 13; child 12 is the first link.
  for (int i = 0; i < 8; ++i) key(window.GetHWND(), VK_TAB);  // to the second link
  takeFocus(window.GetHWND());
  Var onLink;
  ASSERT_EQ(reader.acc->get_accFocus(&onLink.v), S_OK);
  EXPECT_EQ(onLink.v.lVal, 13);
  EXPECT_NE(reader.child(13).state & STATE_SYSTEM_FOCUSED, 0);
  EXPECT_EQ(reader.child(12).state & STATE_SYSTEM_FOCUSED, 0);

  // Choosing "large" must clear "small" (7) and check "large" (8) in the answers at once.
  window.Find<qvui::Option>(L"large")->setSelected(true);
  EXPECT_EQ(reader.child(7).state & STATE_SYSTEM_CHECKED, 0);
  EXPECT_NE(reader.child(8).state & STATE_SYSTEM_CHECKED, 0);
  window.FindControl(L"back")->setEnabled(false);
  EXPECT_NE(reader.child(1).state & STATE_SYSTEM_UNAVAILABLE, 0);
  // Item 1 of the language list is "Deutsch".
  window.Find<qvui::Combo>(L"language")->selectItem(1);
  EXPECT_EQ(reader.child(10).value, "Deutsch");
}

struct WinEvent {
  DWORD event;
  long child;
  bool operator==(const WinEvent& o) const { return event == o.event && child == o.child; }
};

std::ostream& operator<<(std::ostream& os, const WinEvent& e) { return os << "{" << std::hex << e.event << std::dec << ", " << e.child << "}"; }

// The hook's callback has no context argument. Events of every window are recorded, or
// only those of g_winEventWindow when it is set.
std::vector<WinEvent>* g_winEvents = nullptr;
HWND g_winEventWindow = nullptr;

// Only events on the client object's children are kept, and when a window filter is set, only that
// window's events.
void CALLBACK recordWinEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD, DWORD) {
  if (g_winEventWindow && hwnd != g_winEventWindow) return;
  if (g_winEvents && object == OBJID_CLIENT) g_winEvents->push_back({event, child});
}

// Records the events from `first` to `last` while it lives.
class EventRecorder {
 public:
  // Out-of-context hook for this process: callbacks arrive through this thread's message loop, so
  // the events show up only when messages are pumped.
  EventRecorder(DWORD first, DWORD last, HWND only = nullptr) {
    g_winEvents = &seen;
    g_winEventWindow = only;
    hook_ = SetWinEventHook(first, last, nullptr, recordWinEvent, GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  }
  // Clears the globals so that a later callback cannot write into the destroyed vector.
  ~EventRecorder() {
    if (hook_) UnhookWinEvent(hook_);
    g_winEvents = nullptr;
    g_winEventWindow = nullptr;
  }
  // The callback shares one pair of globals, so only one recorder may exist at a time.
  EventRecorder(const EventRecorder&) = delete;
  EventRecorder& operator=(const EventRecorder&) = delete;
  bool ok() const { return hook_ != nullptr; }
  bool saw(DWORD event, long child) const {
    for (const WinEvent& e : seen)
      if (e.event == event && e.child == child) return true;
    return false;
  }
  std::vector<WinEvent> seen;

 private:
  HWINEVENTHOOK hook_ = nullptr;
};

TEST_F(ScreenReader, TellsListenersWhatChanged) {
  std::vector<WinEvent> seen;
  g_winEvents = &seen;
  // The hook is set by hand with no window filter, over the range from focus to value change.
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_VALUECHANGE, nullptr, recordWinEvent,
                                       GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  key(window.GetHWND(), VK_TAB);                            // focus on Back (1)
  window.Find<qvui::Option>(L"large")->setSelected(true);  // Small (7) and Large (8) change
  window.Find<qvui::Combo>(L"language")->selectItem(1);    // the language list's value (10)
  window.Find<qvui::Progress>(L"bar")->setValue(60);       // the bar (15)
  // Delivers the queued events before unhooking.
  pump();
  UnhookWinEvent(hook);
  g_winEvents = nullptr;
  const std::vector<WinEvent> expected{{EVENT_OBJECT_FOCUS, 1},
                                       {EVENT_OBJECT_STATECHANGE, 7},
                                       {EVENT_OBJECT_STATECHANGE, 8},
                                       {EVENT_OBJECT_VALUECHANGE, 10},
                                       {EVENT_OBJECT_VALUECHANGE, 15}};
  // Exactly these five events in this order: nothing else in the range may be raised.
  EXPECT_EQ(seen, expected);
}

TEST_F(ScreenReader, DefaultActionClicksAsTheMouseDoes) {
  Reader reader(window.GetHWND());
  ASSERT_EQ(reader.hr, S_OK);
  BSTR action = nullptr;
  // Child 1 is "back", whose default action is named "Press".
  ASSERT_EQ(reader.acc->get_accDefaultAction(Var(1).v, &action), S_OK);
  EXPECT_EQ(takeBstr(action), "Press");
  EXPECT_EQ(reader.acc->accDoDefaultAction(Var(1).v), S_OK);  // Back
  EXPECT_EQ(reader.acc->accDoDefaultAction(Var(5).v), S_OK);  // the check box
  EXPECT_EQ(reader.acc->accDoDefaultAction(Var(8).v), S_OK);  // Large
  EXPECT_EQ(reader.acc->accDoDefaultAction(Var(13).v), S_OK);  // the second link
  EXPECT_TRUE(window.events.empty()) << "carried out by the window's loop, not inside the call";
  pump();
  // The order of the events follows the order of the four calls above.
  EXPECT_EQ(window.events, (Events{"click:back", "click:agree=0", "selectchanged:agree=1", "click:large=0",
                                   "selectchanged:large=1", "link:terms#1"}));
  EXPECT_NE(reader.child(5).state & STATE_SYSTEM_CHECKED, 0);
  // Disabled and hidden controls do nothing; labels have no action.
  EXPECT_EQ(reader.acc->accDoDefaultAction(Var(3).v), E_FAIL);
  EXPECT_EQ(reader.acc->accDoDefaultAction(Var(4).v), E_FAIL);
  EXPECT_EQ(reader.acc->accDoDefaultAction(Var(6).v), DISP_E_MEMBERNOTFOUND);
  pump();
  // Still six after pumping: the refused calls queued nothing.
  EXPECT_EQ(window.events.size(), 6u);
}

// A kind of control the toolkit has never seen is read as it answers for itself: the
// window's object asks each control, it keeps no list of kinds.
class Dial : public qvui::Control {
 public:
  // Each override answers one of the Control questions from which the window's object builds this
  // child.
  bool accessibleExposed() const override { return true; }
  long accessibleRole() const override { return ROLE_SYSTEM_DIAL; }
  std::wstring accessibleWords() const override { return L"Volume"; }
  long accessibleState() const override { return STATE_SYSTEM_READONLY; }
  bool accessibleValue(std::wstring& value) const override {
    value = L"7";
    return true;
  }
  std::wstring accessibleDefaultAction() const override { return L"Turn"; }
  void doAccessibleDefaultAction() override { ++turns; }
  int turns = 0;
};

TEST_F(ScreenReader, AControlOfAnotherKindAnswersForItself) {
  auto* body = dynamic_cast<qvui::Container*>(window.FindControl(L"body"));
  ASSERT_NE(body, nullptr);
  // body takes ownership; the raw pointer stays valid while the window lives and is used to read
  // turns.
  auto owned = std::make_unique<Dial>();
  Dial* dial = owned.get();
  // Gives the dial a height for the layout to place.
  dial->setFixedHeight(10);
  body->add(std::move(owned));
  window.host().layoutNow();
  Reader reader(window.GetHWND());
  ASSERT_EQ(reader.hr, S_OK);
  const long id = reader.find("Volume");
  EXPECT_EQ(id, 16) << "after the fifteen children of the layout";
  const Child c = reader.child(id);
  EXPECT_EQ(c.role, ROLE_SYSTEM_DIAL);
  EXPECT_EQ(c.value, "7");
  // Read-only is set and focusable is not, as the dial's state says.
  EXPECT_EQ(c.state & (STATE_SYSTEM_READONLY | STATE_SYSTEM_FOCUSABLE), STATE_SYSTEM_READONLY);
  BSTR action = nullptr;
  ASSERT_EQ(reader.acc->get_accDefaultAction(Var(id).v, &action), S_OK);
  EXPECT_EQ(takeBstr(action), "Turn");
  EXPECT_EQ(reader.acc->accDoDefaultAction(Var(id).v), S_OK);
  EXPECT_EQ(dial->turns, 0) << "carried out by the window's loop, not inside the call";
  pump();
  EXPECT_EQ(dial->turns, 1);
}

TEST(ScreenReaderShipped, MainWindowNamesEveryControl) {
  ComApartment com;
  TestWindow w(L"InstallMainWnd.xml");
  w.SetSkin(shippedSkin());
  ASSERT_NE(w.open(), nullptr);
  w.host().layoutNow();
  ASSERT_TRUE(qvui::saveWindowPng(w, L"toolkit-a11y-main.png"));  // link places come from drawing
  Reader reader(w.GetHWND());
  ASSERT_EQ(reader.hr, S_OK);
  std::map<std::string, Child> byControl;
  const std::vector<long> ids = reader.childIds();
  // Items are in child-id order, so child id n is items[n - 1].
  const std::vector<qvui::AccessibleItem> items = qvui::accessibleItems(w.host());
  ASSERT_EQ(ids.size(), items.size());
  for (long id : ids) {
    const Child c = reader.child(id);
    const qvui::AccessibleItem& item = items[static_cast<std::size_t>(id - 1)];
    // The key is the control's name, plus "#" and the link index for a link, e.g.
    // "license_link#0".
    std::string key = qvui::narrow(item.control->name());
    if (item.link >= 0) key += "#" + std::to_string(item.link);
    // Every visible child must have a name; hidden ones may have none.
    if (!(c.state & STATE_SYSTEM_INVISIBLE)) {
      EXPECT_FALSE(c.name.empty()) << key;
    }
    byControl[key] = c;
  }
  struct Expected {
    const char* control;
    long role;
    const char* name;
    long state;  // states that must be set
  } expected[] = {
      {"install_btn", ROLE_SYSTEM_PUSHBUTTON, "Install", STATE_SYSTEM_FOCUSABLE},
      {"license_checkbox", ROLE_SYSTEM_CHECKBUTTON, "I've read and agreed Quorvelant License Agreement",
       STATE_SYSTEM_CHECKED | STATE_SYSTEM_FOCUSABLE},
      {"license_link#0", ROLE_SYSTEM_LINK, "Quorvelant License Agreement", STATE_SYSTEM_LINKED},
      {"install_setting", ROLE_SYSTEM_PUSHBUTTON, "Install Setting", STATE_SYSTEM_FOCUSABLE},
      {"closebtn", ROLE_SYSTEM_PUSHBUTTON, "Close", STATE_SYSTEM_FOCUSABLE},
      {"minbtn", ROLE_SYSTEM_PUSHBUTTON, "Minimise", STATE_SYSTEM_FOCUSABLE},
      // Named by the text before them on the settings page.
      {"language_combox", ROLE_SYSTEM_COMBOBOX, "Select Language :", STATE_SYSTEM_FOCUSABLE},
      {"install_file_path_edit", ROLE_SYSTEM_TEXT, "Installation Path:", STATE_SYSTEM_FOCUSABLE},
      {"agree_improvement_checkbox", ROLE_SYSTEM_CHECKBUTTON,
       "Agreed to participate in the customer experience improvement plan!", STATE_SYSTEM_CHECKED},
      // On pages not shown.
      {"install_progress", ROLE_SYSTEM_PROGRESSBAR, "install_progress", STATE_SYSTEM_INVISIBLE},
      {"start_app", ROLE_SYSTEM_PUSHBUTTON, "Start", STATE_SYSTEM_INVISIBLE},
      // A licence's words are its value; its name stays short.
      {"license_english", ROLE_SYSTEM_TEXT, "license_english", STATE_SYSTEM_READONLY | STATE_SYSTEM_INVISIBLE},
  };
  for (const Expected& e : expected) {
    // The control must appear exactly once among the children.
    ASSERT_EQ(byControl.count(e.control), 1u) << e.control;
    const Child& c = byControl[e.control];
    EXPECT_EQ(c.role, e.role) << e.control;
    if (e.name) {
      EXPECT_EQ(c.name, e.name) << e.control;
    }
    // Only the listed bits must be set; other bits may be set too.
    EXPECT_EQ(c.state & e.state, e.state) << e.control;
  }
  // The carousel's dots are options of one group: radio buttons.
  EXPECT_EQ(byControl["image_play_option1"].role, ROLE_SYSTEM_RADIOBUTTON);
  EXPECT_EQ(byControl["language_combox"].value, "English");
  // rfind with position 0 is 0 only when the value begins with this text.
  EXPECT_EQ(byControl["license_english"].value.rfind("Krovlin End-User License Agreement", 0), 0u);
  // A click through the reader is the click the window handles.
  const long install = reader.find("Install");
  ASSERT_NE(install, 0);
  EXPECT_EQ(reader.acc->accDoDefaultAction(Var(install).v), S_OK);
  pump();
  EXPECT_EQ(w.events, (Events{"click:install_btn"}));
}

// Applies a language file as the installer does: each entry of "install_page" becomes the
// text of the control of that name.
void applyLanguage(qvui::WindowBase& w, const char* file) {
  // The load must succeed; entries whose name matches no control are skipped.
  qvui::LanguageTexts texts;
  ASSERT_TRUE(texts.load(*shippedSkin(), file)) << file;
  for (const auto& [name, text] : texts.page(L"install_page"))
    if (qvui::Control* c = w.FindControl(name)) c->setText(text);
}

TEST(ScreenReaderShipped, WindowButtonsAreNamedInTheDisplayLanguage) {
  ComApartment com;
  TestWindow w(L"InstallMainWnd.xml");
  w.SetSkin(shippedSkin());
  ASSERT_NE(w.open(), nullptr);
  w.host().layoutNow();
  Reader reader(w.GetHWND());
  ASSERT_EQ(reader.hr, S_OK);
  qvui::Control* close = w.FindControl(L"closebtn");
  qvui::Control* minimise = w.FindControl(L"minbtn");
  ASSERT_NE(close, nullptr);
  ASSERT_NE(minimise, nullptr);
  // The child id by which the reader reaches the control; 0 would mean it is not exposed.
  const long closeId = w.host().accessibleId(close);
  const long minimiseId = w.host().accessibleId(minimise);
  ASSERT_NE(closeId, 0);
  ASSERT_NE(minimiseId, 0);

  struct Row {
    const char* file;
    const char* minimise;
    const char* close;
  } rows[] = {
      {"language_german.xml", "Minimieren", "Schließen"},
      {"language_japanese.xml", "最小化", "閉じる"},
      {"language_english.xml", "Minimise", "Close"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file);
    // A new recorder for each row, limited to this window, so each row checks only its own name
    // changes.
    EventRecorder events(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, w.GetHWND());
    ASSERT_TRUE(events.ok());
    applyLanguage(w, r.file);
    // Name-change events arrive only when the thread's messages are handled.
    pump();
    EXPECT_EQ(reader.child(closeId).name, r.close);
    EXPECT_EQ(reader.child(minimiseId).name, r.minimise);
    EXPECT_EQ(reader.child(closeId).role, ROLE_SYSTEM_PUSHBUTTON);
    // A reader that shows the name is told it changed.
    EXPECT_TRUE(events.saw(EVENT_OBJECT_NAMECHANGE, closeId));
    EXPECT_TRUE(events.saw(EVENT_OBJECT_NAMECHANGE, minimiseId));
  }
  // The words are read, not drawn, and the labels that carry them are not read on their own.
  EXPECT_TRUE(close->text().empty());
  EXPECT_TRUE(minimise->text().empty());
  for (const qvui::AccessibleItem& item : qvui::accessibleItems(w.host())) {
    EXPECT_NE(item.control->name(), L"closebtn_name");
    EXPECT_NE(item.control->name(), L"minbtn_name");
  }
}

// The language list's drop-down, as a reader sees it while it is open.
struct ListView {
  long role = 0;
  std::string name;
  std::vector<std::string> items;
  // Child ids whose state has STATE_SYSTEM_SELECTED set.
  std::vector<long> selected;  // child ids with STATE_SYSTEM_SELECTED
  std::vector<long> focused;   // child ids with STATE_SYSTEM_FOCUSED
  long selection = 0;          // get_accSelection, 0 for none
  long focus = 0;              // get_accFocus, 0 for none
};

// Gives an empty view when the reader fails. Each child must be a selectable list item; its name,
// selection and focus state are collected by id.
ListView readList(HWND list) {
  ListView v;
  Reader reader(list);
  EXPECT_EQ(reader.hr, S_OK);
  if (reader.hr != S_OK) return v;
  const Child self = reader.child(CHILDID_SELF);
  v.role = self.role;
  v.name = self.name;
  for (long id : reader.childIds()) {
    const Child c = reader.child(id);
    EXPECT_EQ(c.role, ROLE_SYSTEM_LISTITEM) << c.name;
    EXPECT_NE(c.state & STATE_SYSTEM_SELECTABLE, 0) << c.name;
    v.items.push_back(c.name);
    if (c.state & STATE_SYSTEM_SELECTED) v.selected.push_back(id);
    if (c.state & STATE_SYSTEM_FOCUSED) v.focused.push_back(id);
  }
  Var selection, focus;
  // Kept only as a VT_I4 child id; any other answer leaves 0.
  if (reader.acc->get_accSelection(&selection.v) == S_OK && selection.v.vt == VT_I4) v.selection = selection.v.lVal;
  if (reader.acc->get_accFocus(&focus.v) == S_OK && focus.v.vt == VT_I4) v.focus = focus.v.lVal;
  return v;
}

TEST(ScreenReaderShipped, LanguageListIsAListOfTheVisibleLanguages) {
  ComApartment com;
  TestWindow w(L"InstallMainWnd.xml");
  w.SetSkin(shippedSkin());
  ASSERT_NE(w.open(), nullptr);
  w.ShowWindow();
  w.host().layoutNow();
  // The pointer away from where the list opens, so that only the keyboard moves its focus.
  SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
  auto* combo = w.Find<qvui::Combo>(L"language_combox");
  ASSERT_NE(combo, nullptr);
  Reader reader(w.GetHWND());
  ASSERT_EQ(reader.hr, S_OK);
  const long comboId = w.host().accessibleId(combo);
  ASSERT_NE(comboId, 0);
  // The eleven languages the list shows; at least one more exists in the combo but is hidden.
  const std::vector<std::string> visible{"English", "日本語",   "简体中文", "Español", "Deutsch", "Français",
                                         "Русский", "Português", "العربية",  "Italiano", "繁體中文"};

  // Opened as a reader's user would: the combo's default action.
  ASSERT_EQ(reader.acc->accDoDefaultAction(Var(comboId).v), S_OK);
  pump();
  ASSERT_TRUE(combo->dropDownOpen());
  EXPECT_NE(reader.child(comboId).state & STATE_SYSTEM_EXPANDED, 0);
  const HWND list = combo->dropDownWindow();
  ListView opened = readList(list);
  EXPECT_EQ(opened.role, ROLE_SYSTEM_LIST);
  EXPECT_EQ(opened.name, "Select Language :") << "called what the combo is called";
  EXPECT_EQ(opened.items, visible) << "the hidden languages are not in the list";
  // Child 1, English, is the current choice.
  EXPECT_EQ(opened.selected, (std::vector<long>{1}));
  EXPECT_EQ(opened.selection, 1);

  // The keyboard moves the focus through the list; the selection stays until a choice.
  ASSERT_EQ(GetFocus(), list) << "the open list has the keyboard";
  EXPECT_EQ(opened.focused, (std::vector<long>{1}));
  {
    EventRecorder events(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, list);
    ASSERT_TRUE(events.ok());
    // Down must move the focus to item 2 with a single focus event.
    key(list, VK_DOWN);
    EXPECT_EQ(events.seen, (std::vector<WinEvent>{{EVENT_OBJECT_FOCUS, 2}}));
  }
  const ListView moved = readList(list);
  EXPECT_EQ(moved.focused, (std::vector<long>{2}));
  EXPECT_EQ(moved.focus, 2);
  // Moving the focus does not change the selection.
  EXPECT_EQ(moved.selected, (std::vector<long>{1}));

  // Choosing Deutsch through the list: the combo's value follows, the list closes, and its
  // object answers that it is gone.
  Reader listReader(list);
  ASSERT_EQ(listReader.hr, S_OK);
  BSTR action = nullptr;
  // Child 5 is Deutsch, the fifth visible item. The event below reports the zero-based index 4.
  ASSERT_EQ(listReader.acc->get_accDefaultAction(Var(5).v, &action), S_OK);
  EXPECT_EQ(takeBstr(action), "Select");
  ASSERT_EQ(listReader.acc->accDoDefaultAction(Var(5).v), S_OK);
  EXPECT_TRUE(w.events.empty()) << "carried out by the list's loop, not inside the call";
  pump();
  EXPECT_FALSE(combo->dropDownOpen());
  EXPECT_EQ(w.events, (Events{"itemselect:language_combox#4"}));
  EXPECT_EQ(reader.child(comboId).value, "Deutsch");
  EXPECT_NE(reader.child(comboId).state & STATE_SYSTEM_COLLAPSED, 0);
  // Preset to 7 to show that the failing call sets the count to 0.
  long count = 7;
  EXPECT_TRUE(FAILED(listReader.acc->get_accChildCount(&count)));
  EXPECT_EQ(count, 0);

  // Opened again: Deutsch is the selected and focused item.
  combo->openDropDown();
  ASSERT_TRUE(combo->dropDownOpen());
  const ListView again = readList(combo->dropDownWindow());
  EXPECT_EQ(again.items, visible);
  EXPECT_EQ(again.selected, (std::vector<long>{5}));
  EXPECT_EQ(again.selection, 5);
  EXPECT_EQ(again.focused, (std::vector<long>{5}));
  combo->closeDropDown();

  // A language chosen by code whose item is hidden: the list has no selected item.
  ASSERT_TRUE(combo->selectItem(11));
  EXPECT_EQ(reader.child(comboId).value, "한국어");
  combo->openDropDown();
  const ListView hidden = readList(combo->dropDownWindow());
  EXPECT_EQ(hidden.items.size(), visible.size());
  EXPECT_TRUE(hidden.selected.empty());
  EXPECT_EQ(hidden.selection, 0);
  combo->closeDropDown();
}

TEST(ScreenReaderLifetime, ObjectOutlivingItsWindowAnswersThatItIsGone) {
  ComApartment com;
  // Declared outside the block so that the object outlives the window destroyed at its end.
  ComPtr<IAccessible> acc;
  {
    TestWindow w(L"keyboard.xml");
    ASSERT_NE(w.open(), nullptr);
    ASSERT_EQ(AccessibleObjectFromWindow(w.GetHWND(), static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                         reinterpret_cast<void**>(acc.GetAddressOf())),
              S_OK);
    long count = 0;
    EXPECT_EQ(acc->get_accChildCount(&count), S_OK);
    EXPECT_GT(count, 0);
  }
  // After the window is gone, each call fails and zeroes or nulls its output.
  long count = 5;
  EXPECT_TRUE(FAILED(acc->get_accChildCount(&count)));
  EXPECT_EQ(count, 0);
  BSTR name = nullptr;
  EXPECT_TRUE(FAILED(acc->get_accName(Var(1).v, &name)));
  EXPECT_EQ(name, nullptr);
  EXPECT_TRUE(FAILED(acc->accDoDefaultAction(Var(1).v)));
}

}  // namespace
}  // namespace qvtest
