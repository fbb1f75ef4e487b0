// The layouts of the skin archive, built as the installer builds them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TestWindow.h"
#include "win/Combo.h"
#include "win/Container.h"
#include "win/ControlFactory.h"
#include "win/Edit.h"
#include "win/Progress.h"
#include "win/SkinArchive.h"
#include "win/TextControls.h"

namespace qvtest {
namespace {

// Each parameter is a path inside the shipped skin archive, read through the archive's own reader.
// The same check therefore covers the four window layouts and every language file.
class ShippedFile : public ::testing::TestWithParam<const char*> {};

// Both stages must come out clean. Parsing must succeed and list no problems. Building the control
// tree from the parsed root must then give a root and no problems of its own.
TEST_P(ShippedFile, BuildsWithoutProblems) {
  auto skin = shippedSkin();
  ASSERT_NE(skin, nullptr) << KROVLIN_SKIN_ZIP_PATH;
  qvui::LayoutResult layout = qvui::parseLayout(GetParam(), skin->reader());
  ASSERT_TRUE(layout.ok);
  // The streamed message is evaluated only when the expectation fails, so front() is read only
  // when the list holds at least one entry.
  EXPECT_TRUE(layout.problems.empty()) << layout.problems.front();
  qvui::FontTable fonts;
  qvui::WindowAttributes attrs;
  // Unlike the broken-layout test, which passes null for both, this build gets a real font table
  // and attribute set.
  qvui::BuiltTree tree = qvui::buildControls(layout.root, &fonts, &attrs);
  ASSERT_NE(tree.root, nullptr);
  // Each build problem becomes its own failure, so all of them show in one run instead of only the
  // first.
  for (const std::string& p : tree.problems) ADD_FAILURE() << p;
}

// Fifteen language files follow the four window layouts.
INSTANTIATE_TEST_SUITE_P(
    Skin, ShippedFile,
    ::testing::Values("InstallMainWnd.xml", "MessageBox.xml", "MessageBox_down.xml", "transWnd.xml",
                      "language/language_english.xml", "language/language_japanese.xml",
                      "language/language_chinese.xml", "language/language_spanish.xml",
                      "language/language_german.xml", "language/language_french.xml",
                      "language/language_russian.xml", "language/language_portuguese.xml",
                      "language/language_arabic.xml", "language/language_italiano.xml",
                      "language/language_chinesetrad.xml", "language/language_korean.xml",
                      "language/language_nederland.xml", "language/language_indonesian.xml",
                      "language/language_turkish.xml"));

// Adds nothing but TestWindow's constructors; the shipped-skin tests only differ from the fixture
// tests by calling SetSkin before open().
class ShippedWindow : public TestWindow {
 public:
  using TestWindow::TestWindow;
};

// Pairs a name with a type check, so one table can hold controls of different classes.
struct ExpectedControl {
  const wchar_t* name;
  std::function<bool(qvui::Control*)> isType;
};

// The predicate is true when dynamic_cast to T succeeds, so a control of a class derived from T
// passes too.
template <typename T>
std::function<bool(qvui::Control*)> is() {
  return [](qvui::Control* c) { return dynamic_cast<T*>(c) != nullptr; };
}

TEST(ShippedMainWindow, HasEveryControlTheInstallerUses) {
  ShippedWindow w(L"InstallMainWnd.xml");
  w.SetSkin(shippedSkin());
  ASSERT_NE(w.open(), nullptr);
  const ExpectedControl expected[] = {
      {L"backgroudlayout", is<qvui::VerticalLayout>()}, {L"anima_text_1", is<qvui::Label>()},
      {L"anima_text_3", is<qvui::Label>()},             {L"minbtn", is<qvui::Button>()},
      {L"closebtn", is<qvui::Button>()},                {L"page_layout", is<qvui::TabLayout>()},
      {L"install_btn", is<qvui::Button>()},             {L"license_checkbox", is<qvui::CheckBox>()},
      {L"license_link", is<qvui::Text>()},              {L"install_setting", is<qvui::Button>()},
      {L"start_app", is<qvui::Button>()},               {L"finish_label", is<qvui::Label>()},
      {L"set_layout", is<qvui::TabLayout>()},           {L"license_text_layout", is<qvui::HorizontalLayout>()},
      {L"license_text", is<qvui::Text>()},              {L"select_language_text", is<qvui::Label>()},
      {L"install_path_text", is<qvui::Label>()},        {L"language_combox", is<qvui::Combo>()},
      {L"install_file_path_edit", is<qvui::Edit>()},    {L"browser_btn", is<qvui::Button>()},
      {L"space_need", is<qvui::Label>()},               {L"space_free", is<qvui::Label>()},
      {L"agree_improvement_checkbox", is<qvui::CheckBox>()}, {L"agree_improvement", is<qvui::Text>()},
      {L"image_play", is<qvui::VerticalLayout>()},      {L"image_play_option1", is<qvui::Option>()},
      {L"image_play_option2", is<qvui::Option>()},      {L"image_play_option3", is<qvui::Option>()},
      {L"install_progress", is<qvui::Progress>()},      {L"install_label", is<qvui::Label>()},
      {L"download_status", is<qvui::Label>()},
      {L"install_minbtn", is<qvui::Button>()},          {L"main_tablayout", is<qvui::TabLayout>()},
      {L"license_english", is<qvui::RichEdit>()},       {L"license_turkish", is<qvui::RichEdit>()},
      {L"Downloader_id", is<qvui::Label>()},            {L"ProductSize", is<qvui::Label>()}};
  // The ASSERT ends the test at the first missing name, so c is never dereferenced when null. The
  // type message prints the class the control reports through typeName().
  for (const ExpectedControl& e : expected) {
    qvui::Control* c = w.FindControl(e.name);
    ASSERT_NE(c, nullptr) << qvui::narrow(e.name);
    EXPECT_TRUE(e.isType(c)) << qvui::narrow(e.name) << " is a " << qvui::narrow(std::wstring(c->typeName()));
  }
  // Only three dots are expected; a fourth named option must not exist.
  EXPECT_EQ(w.FindControl(L"image_play_option4"), nullptr);

  auto* combo = w.Find<qvui::Combo>(L"language_combox");
  // Of the 15 items, indices 0 to 10 must be visible and 11 to 14 hidden. For example, i = 10
  // expects true and i = 11 expects false.
  ASSERT_EQ(combo->itemCount(), 15);
  EXPECT_EQ(combo->selectedIndex(), 0);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(combo->item(i)->isVisible(), i <= 10) << i;
  // The item text starts with a space that its tooltip does not have, so both are compared
  // exactly.
  EXPECT_EQ(combo->item(1)->text(), L" 日本語");
  EXPECT_EQ(combo->item(1)->tooltip(), L"日本語");

  // These are the pages each tab layout shows straight after the window opens.
  EXPECT_EQ(w.Find<qvui::TabLayout>(L"main_tablayout")->selectedIndex(), 0);
  EXPECT_EQ(w.Find<qvui::TabLayout>(L"set_layout")->selectedIndex(), 1);
  EXPECT_EQ(w.Find<qvui::TabLayout>(L"page_layout")->selectedIndex(), 0);
  EXPECT_TRUE(w.Find<qvui::CheckBox>(L"license_checkbox")->isChecked());
  EXPECT_EQ(w.FindControl(L"license_text_layout")->fixedHeight(), 1590);
  EXPECT_EQ(w.FindControl(L"Software_name")->text(), L"Krovlin");

  RECT rc;
  GetWindowRect(w.GetHWND(), &rc);
  // The outer size comes from the layout: 650 by 560, not the 600 by 400 that open() hands to
  // Create.
  EXPECT_EQ(rc.right - rc.left, 650);
  EXPECT_EQ(rc.bottom - rc.top, 560);
  // Forces the layout now, so pos() holds real rectangles before their sizes are read.
  w.host().layoutNow();
  const RECT& install = w.FindControl(L"install_btn")->pos();
  EXPECT_EQ(install.right - install.left, 200);
  EXPECT_EQ(install.bottom - install.top, 40);
  const RECT& play = w.FindControl(L"image_play")->pos();
  EXPECT_EQ(play.right - play.left, 648);
  EXPECT_EQ(play.bottom - play.top, 300);
}

TEST(ShippedMainWindow, CarouselDotsSitWhereTheLayoutPutsThem) {
  ShippedWindow w(L"InstallMainWnd.xml");
  w.SetSkin(shippedSkin());
  ASSERT_NE(w.open(), nullptr);
  // Switching the main tab to page 1 and finishing its animation before laying out gives the dots
  // their settled places, not places in the middle of a slide.
  w.Find<qvui::TabLayout>(L"main_tablayout")->selectItem(1);
  w.host().finishAnimations();
  w.host().layoutNow();
  const RECT& play = w.FindControl(L"image_play")->pos();
  // A value of -1 means no dot has been seen yet, so the gap is checked from the second dot on.
  // With 6-pixel dots and 10-pixel gaps, a first dot at left L puts the second at L + 16.
  int lastRight = -1;
  for (const wchar_t* name : {L"image_play_option1", L"image_play_option2", L"image_play_option3"}) {
    const RECT& r = w.FindControl(name)->pos();
    EXPECT_EQ(r.top - play.top, 284) << qvui::narrow(name);
    EXPECT_EQ(r.right - r.left, 6);
    if (lastRight >= 0) {
      EXPECT_EQ(r.left - lastRight, 10);
    }
    lastRight = r.right;
  }
  // The carousel starts by selecting the first dot and relies on hearing about it.
  w.Find<qvui::Option>(L"image_play_option1")->setSelected(true);
  // back() on an empty vector is undefined, so emptiness is asserted first.
  ASSERT_FALSE(w.events.empty());
  EXPECT_EQ(w.events.back(), "selectchanged:image_play_option1=1");
  // Selecting a dot deselects the others and reports it.
  w.Find<qvui::Option>(L"image_play_option3")->setSelected(true);
  EXPECT_FALSE(w.Find<qvui::Option>(L"image_play_option1")->isSelected());
  EXPECT_EQ(w.events.back(), "selectchanged:image_play_option3=1");
}

TEST(ShippedMessageBox, HasItsControls) {
  // Both message box layouts must carry the same names.
  for (const wchar_t* layout : {L"MessageBox.xml", L"MessageBox_down.xml"}) {
    ShippedWindow w(layout);
    w.SetSkin(shippedSkin());
    ASSERT_NE(w.open(), nullptr);
    for (const wchar_t* name : {L"closebtn", L"minbtn", L"btn_yes", L"btn_no", L"msg_describe", L"msg_question", L"iconimage"})
      EXPECT_NE(w.FindControl(name), nullptr) << qvui::narrow(layout) << " " << qvui::narrow(name);
    // The minimise button exists in both layouts but starts hidden.
    EXPECT_FALSE(w.FindControl(L"minbtn")->isVisible());
  }
}

TEST(ShippedSplash, IsTransparentAndHasItsControls) {
  ShippedWindow w(L"transWnd.xml");
  w.SetSkin(shippedSkin());
  ASSERT_NE(w.open(), nullptr);
  EXPECT_NE(w.FindControl(L"foreImage"), nullptr);
  EXPECT_NE(w.FindControl(L"version"), nullptr);
  // The splash must be layered twice over: in the attributes the host read from the layout, and in
  // the real window's extended style.
  EXPECT_TRUE(w.host().attributes().layered);
  EXPECT_NE(GetWindowLongPtrW(w.GetHWND(), GWL_EXSTYLE) & WS_EX_LAYERED, 0);
  RECT rc;
  GetWindowRect(w.GetHWND(), &rc);
  EXPECT_EQ(rc.right - rc.left, 320);
  EXPECT_EQ(rc.bottom - rc.top, 320);
}

}  // namespace
}  // namespace qvtest
