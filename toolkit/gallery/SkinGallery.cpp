// skin-gallery SKIN.zip OUTPUT-DIR
// Builds the installer's windows from the skin archive in six languages at 100 % and
// 150 % (Arabic mirrored, right to left, as the installer shows it), writes a PNG of each
// state, and lists every text that does not fit its control
// (in OUTPUT-DIR/clipping.txt and on the log). Exit code: 0 all written, 1 a window or
// file failed, 2 bad arguments.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <easylogging++.h>

#include "LayoutWindow.h"
#include "core/Template.h"
#include "core/Utf8.h"
#include "win/Buttons.h"
#include "win/Combo.h"
#include "win/Container.h"
#include "win/Edit.h"
#include "win/LanguageTexts.h"
#include "win/Progress.h"
#include "win/Module.h"
#include "win/SkinArchive.h"
#include "win/Snapshot.h"
#include "win/TextControls.h"

// easylogging++ needs this macro exactly once in the program to define its shared storage.
INITIALIZE_EASYLOGGINGPP

namespace {

using qvui::narrow;

// The blocks of the installer's language files: the main window's texts and the message
// boxes' texts.
constexpr wchar_t kInstallPage[] = L"install_page";
constexpr wchar_t kMessagePage[] = L"message_page";

// One language as the gallery shows it. index is the item selected in the language combo, licence
// names the control that holds the licence text, and licenceHeight is given to the licence
// layout's setFixedHeight.
struct Language {
  const char* tag;
  int index;
  const char* file;
  const wchar_t* licence;
  int licenceHeight;
  bool rightToLeft = false;
};

// The tags start every picture name, such as "ja-150-main-licence". Only the Arabic entry is
// mirrored.
const Language kLanguages[] = {
    {"en", 0, "language_english.xml", L"license_english", 1195},
    {"ja", 1, "language_japanese.xml", L"license_japanese", 1095},
    {"zh", 2, "language_chinese.xml", L"license_chinese", 970},
    {"ar", 8, "language_arabic.xml", L"license_arabic", 1070, true},
    {"ru", 6, "language_russian.xml", L"license_russian", 1150},
    {"de", 4, "language_german.xml", L"license_german", 1210},
};

// One message box state. The text fields name entries of the message_page block, and a null name
// leaves that control empty.
struct MessageKind {
  int kind;
  const wchar_t* icon;
  const wchar_t* describe;
  const wchar_t* question;
  const wchar_t* yes;
  const wchar_t* no;
  bool hideNo;
  const char* variant = "";  // added to the picture's name
};

// Kinds 8, 9 and 10 appear twice. The "-retry" variant keeps the second picture from overwriting
// the first.
const MessageKind kMessages[] = {
    {2, L"skin\\message_help.png", L"CancelDesText", L"CancelQueText", L"YesText", L"NoText", false},
    {3, L"skin\\message_help.png", L"AppExistDesText", L"AppExistQueText", L"YesText", L"NoText", false},
    {4, L"skin\\message_exclamation.png", L"PathErrorDesText", nullptr, L"OkButtonText", nullptr, true},
    {6, L"skin\\message_exclamation.png", L"InstallRunTimeOutDesText", L"InstallRunTimeOutQueText", L"ConfirmText", L"CancelText", true},
    {7, L"skin\\message_exclamation.png", L"MD5FailDesText", L"MD5FailQueText", L"ConfirmText", L"CancelText", true},
    {8, L"skin\\message_exclamation.png", L"UrlFailDexText", L"UrlFailQueText", L"ConfirmText", L"CancelText", true},
    {9, L"skin\\message_exclamation.png", L"InternetFailDesText", L"InternetFailQueText", L"ConfirmText", L"CancelText", true},
    {10, L"skin\\message_exclamation.png", L"InternetTimeoutDesText", L"InternetTimeoutQueText", L"ConfirmText", L"CancelText", true},
    {11, L"skin\\message_exclamation.png", L"NoEnoughSpaceDesText", nullptr, L"OkButtonText", nullptr, true},
    // The network failures' boxes as the download shows them, with Retry beside Cancel.
    {8, L"skin\\message_exclamation.png", L"UrlFailRetryDesText", L"UrlFailQueText", L"RetryText", L"CancelText", false, "-retry"},
    {9, L"skin\\message_exclamation.png", L"InternetFailRetryDesText", L"InternetFailQueText", L"RetryText", L"CancelText", false, "-retry"},
    {10, L"skin\\message_exclamation.png", L"InternetTimeoutRetryDesText", L"InternetTimeoutQueText", L"RetryText", L"CancelText", false, "-retry"},
};

class Gallery {
 public:
  Gallery(std::shared_ptr<qvui::SkinArchive> skin, std::wstring out) : skin_(std::move(skin)), out_(std::move(out)) {}

  // The pattern ok = step() && ok runs every step even after a failure, so one bad window or file
  // costs only its own pictures. The DPIs 96 and 144 are named "100" and "150".
  bool run() {
    bool ok = true;
    for (int dpi : {96, 144}) {
      for (const Language& lang : kLanguages) {
        qvui::LanguageTexts texts;
        // A language file that cannot be read skips only that language, but the run still reports
        // failure.
        if (!texts.load(*skin_, lang.file)) {
          std::fprintf(stderr, "gallery: %s cannot be read\n", lang.file);
          ok = false;
          continue;
        }
        const std::string prefix = std::string(lang.tag) + "-" + (dpi == 96 ? "100" : "150");
        ok = mainWindow(lang, texts, dpi, prefix) && ok;
        ok = messageBoxes(lang, texts, dpi, prefix) && ok;
      }
      ok = splash(dpi, false, std::string("splash-") + (dpi == 96 ? "100" : "150")) && ok;
      // The splash is pictured twice per DPI, the second time mirrored under the "ar-" name.
      ok = splash(dpi, true, std::string("ar-") + (dpi == 96 ? "100" : "150") + "-splash") && ok;
    }
    ok = accessibility() && ok;
    // The clipping list is written after every window, because snapshot only collects it.
    std::ofstream list((out_ + L"\\clipping.txt").c_str());
    for (const std::string& line : clipped_) list << line << "\n";
    std::printf("gallery: %d images, %zu clipped texts\n", written_, clipped_.size());
    for (const std::string& line : clipped_) std::printf("clipped: %s\n", line.c_str());
    return ok;
  }

 private:
  bool snapshot(gallery::LayoutWindow& w, const std::string& name) {
    qvui::ControlHost& host = w.host();
    // The high-contrast colours go on before layout so that the picture and the overflow checks
    // both use them.
    if (contrast_) w.SetColoursOverride(contrast_);
    // Animations are finished and the layout is updated first, so the picture shows the final
    // state and pos() is current.
    host.finishAnimations();
    host.layoutNow();
    RECT client;
    GetClientRect(w.GetHWND(), &client);
    host.root()->forEach([&](qvui::Control& c) {
      RECT overlap;
      // Only controls that are shown, at least partly inside the client area and reporting
      // overflowing text are listed.
      if (!c.isShown() || !IntersectRect(&overlap, &client, &c.pos()) || !c.textOverflows()) return;
      const std::wstring label = c.name().empty() ? std::wstring(c.typeName()) : c.name();
      std::wstring text = c.text();
      if (text.size() > 80) text = text.substr(0, 80) + L"...";
      const RECT& r = c.pos();
      std::string need;
      // Labels also report the size their text needs, which shows how far it overflows.
      if (auto* l = dynamic_cast<qvui::Label*>(&c)) {
        const SIZE s = l->textSize();
        need = ", text takes " + std::to_string(s.cx) + "x" + std::to_string(s.cy);
      }
      // One record looks like: en-100-main-collapsed: install_btn (120x40 px) "Install". Entries
      // are kept even when the PNG then fails.
      clipped_.push_back(name + ": " + narrow(label) + " (" + std::to_string(r.right - r.left) + "x" +
                         std::to_string(r.bottom - r.top) + " px" + need + ") \"" + narrow(text) + "\"");
    });
    const std::wstring path = out_ + L"\\" + qvui::widen(name) + L".png";
    if (!qvui::saveWindowPng(w, path)) {
      std::fprintf(stderr, "gallery: %s not written\n", name.c_str());
      return false;
    }
    ++written_;
    return true;
  }

  static void resize(gallery::LayoutWindow& w, int width, int height) {
    qvui::ControlHost& host = w.host();
    // The sizes are given at 100 % and scaled to the window's DPI. Only the size changes; position
    // and z-order stay as they are.
    SetWindowPos(w.GetHWND(), nullptr, 0, 0, host.scaled(width), host.scaled(height), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  template <typename T>
  static T* find(gallery::LayoutWindow& w, const wchar_t* name) {
    // This returns nullptr when the control is missing or is not a T.
    return dynamic_cast<T*>(w.FindControl(name));
  }

  // Applies a language the way the installer does: every entry of "install_page" to the
  // control of its name, the templates filled in, the licence of the language.
  static void applyLanguage(gallery::LayoutWindow& w, const Language& lang, const qvui::LanguageTexts& texts) {
    // install_page entries without a control of that name are skipped.
    for (const auto& [name, text] : texts.page(kInstallPage))
      if (qvui::Control* c = w.FindControl(name)) c->setText(text);
    if (auto* combo = find<qvui::Combo>(w, L"language_combox")) combo->selectItem(lang.index);
    // The licence is copied from a control named by the language into the shared license_text
    // control. Both steps are skipped when the language's licence control is absent.
    if (qvui::Control* licence = w.FindControl(lang.licence)) {
      if (qvui::Control* text = w.FindControl(L"license_text")) text->setText(licence->text());
      if (qvui::Control* layout = w.FindControl(L"license_text_layout")) layout->setFixedHeight(lang.licenceHeight);
    }
    const std::wstring space = texts.text(kInstallPage, L"space_free");
    // The space template is filled with 12.3. For example, "%.1fGB" gives "12.3GB".
    if (qvui::Control* c = w.FindControl(L"space_free")) c->setText(qvui::formatTemplate(space, 12.3));
    if (auto* edit = find<qvui::Edit>(w, L"install_file_path_edit")) edit->setText(L"C:\\Program Files\\Quorvelant");
  }

  bool mainWindow(const Language& lang, const qvui::LanguageTexts& texts, int dpi, const std::string& prefix) {
    gallery::LayoutWindow w(L"KrovlinGalleryMain", L"InstallMainWnd.xml");
    w.SetRightToLeft(lang.rightToLeft);
    // Mirroring is chosen before open creates the window, as in every window here.
    if (!w.open(L"Krovlin", WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, dpi)) return false;
    applyLanguage(w, lang, texts);
    auto* mainTabs = find<qvui::TabLayout>(w, L"main_tablayout");
    auto* pageTabs = find<qvui::TabLayout>(w, L"page_layout");
    auto* setTabs = find<qvui::TabLayout>(w, L"set_layout");
    // All three tab layouts are needed to reach the states below, so a layout without them yields
    // no pictures.
    if (!mainTabs || !pageTabs || !setTabs) {
      std::fprintf(stderr, "gallery: main window layout lacks its tab layouts\n");
      return false;
    }
    bool ok = true;
    // The states depend on their order: the window grows for the licence and settings tabs,
    // shrinks back for the running page, and the finished state needs main tab 0 after page tab 1
    // is chosen.
    resize(w, 650, 360);
    ok = snapshot(w, prefix + "-main-collapsed") && ok;
    resize(w, 650, 560);
    setTabs->selectItem(0);
    ok = snapshot(w, prefix + "-main-licence") && ok;
    setTabs->selectItem(1);
    ok = snapshot(w, prefix + "-main-settings") && ok;
    resize(w, 650, 360);
    mainTabs->selectItem(1);
    // The carousel selects its first dot when it starts; the layout leaves all three clear.
    if (auto* dot = find<qvui::Option>(w, L"image_play_option1")) dot->setSelected(true, false);
    if (auto* progress = find<qvui::Progress>(w, L"install_progress")) progress->setValue(45);
    if (qvui::Control* label = w.FindControl(L"install_label"))
      label->setText(qvui::formatTemplate(texts.text(kInstallPage, L"install_label"), 45.6));
    ok = snapshot(w, prefix + "-main-running") && ok;
    mainTabs->selectItem(0);
    pageTabs->selectItem(1);
    if (qvui::Control* bg = w.FindControl(L"backgroudlayout")) bg->setBkImage(L"skin/backgroud_complete.png");
    ok = snapshot(w, prefix + "-main-finished") && ok;
    return ok;
  }

  bool messageBoxes(const Language& lang, const qvui::LanguageTexts& texts, int dpi, const std::string& prefix) {
    bool ok = true;
    const DWORD style = WS_POPUP | WS_BORDER | WS_SYSMENU | WS_CAPTION | WS_DLGFRAME | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    for (const MessageKind& m : kMessages) {
      // Each kind gets a fresh window, so no text or hidden button carries over from the previous
      // kind.
      gallery::LayoutWindow w(L"KrovlinGalleryMessage", L"MessageBox.xml");
      w.SetRightToLeft(lang.rightToLeft);
      // If a window cannot be opened, the rest of the kinds and the download box are skipped for
      // this language.
      if (!w.open(L"MSGUIDemo", style, dpi)) return false;
      auto entry = [&](const wchar_t* name) { return name ? texts.text(kMessagePage, name) : std::wstring(); };
      if (qvui::Control* icon = w.FindControl(L"iconimage")) icon->setBkImage(m.icon);
      // The No button is hidden before the texts are set. It still receives an empty text when
      // m.no is null.
      if (m.hideNo)
        if (qvui::Control* no = w.FindControl(L"btn_no")) no->setVisible(false);
      if (qvui::Control* c = w.FindControl(L"btn_yes")) c->setText(entry(m.yes));
      if (qvui::Control* c = w.FindControl(L"btn_no")) c->setText(entry(m.no));
      if (qvui::Control* c = w.FindControl(L"msg_describe")) c->setText(entry(m.describe));
      if (qvui::Control* c = w.FindControl(L"msg_question")) c->setText(entry(m.question));
      ok = snapshot(w, prefix + "-message-" + std::to_string(m.kind) + m.variant) && ok;
    }
    // The download box is pictured as the layout stands, with no texts applied.
    gallery::LayoutWindow down(L"KrovlinGalleryMessage", L"MessageBox_down.xml");
    down.SetRightToLeft(lang.rightToLeft);
    if (!down.open(L"MSGUIDemo", style, dpi)) return false;
    return snapshot(down, prefix + "-message-5") && ok;
  }

  // English at 200 %, in a high-contrast scheme (the system's black one) and with the
  // keyboard focus on the Install button.
  bool accessibility() {
    qvui::LanguageTexts texts;
    if (!texts.load(*skin_, kLanguages[0].file)) return false;
    // 192 DPI is 200 %, named "en-200".
    bool ok = mainWindow(kLanguages[0], texts, 192, "en-200");
    ok = messageBoxes(kLanguages[0], texts, 192, "en-200") && ok;
    qvui::SystemColours black;
    black.highContrast = true;
    black.windowText = RGB(255, 255, 255);
    black.window = RGB(0, 0, 0);
    black.highlight = RGB(26, 235, 255);
    black.highlightText = RGB(0, 0, 0);
    black.grayText = RGB(63, 242, 63);
    black.hotLight = RGB(255, 255, 0);
    // contrast_ holds for the next two calls, which snapshot applies to each window, and is
    // cleared before the keyboard picture.
    contrast_ = black;
    ok = mainWindow(kLanguages[0], texts, 96, "en-contrast-100") && ok;
    ok = messageBoxes(kLanguages[0], texts, 96, "en-contrast-100") && ok;
    contrast_.reset();
    gallery::LayoutWindow w(L"KrovlinGalleryMain", L"InstallMainWnd.xml");
    if (!w.open(L"Krovlin", WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, 96)) return false;
    applyLanguage(w, kLanguages[0], texts);
    resize(w, 650, 360);
    const std::size_t stops = w.host().focusOrder().size();
    // Focus moves at most once per focus stop, so the loop ends even if install_btn never takes
    // the focus. In that case the picture shows wherever focus ended.
    for (std::size_t i = 0; i < stops && w.host().focused() != w.FindControl(L"install_btn"); ++i) w.host().moveFocus(true);
    return snapshot(w, "en-100-main-keyboard-focus") && ok;
  }

  bool splash(int dpi, bool rightToLeft, const std::string& name) {
    gallery::LayoutWindow w(L"KrovlinGallerySplash", L"transWnd.xml");
    w.SetRightToLeft(rightToLeft);
    if (!w.open(L"Krovlin", WS_POPUP | WS_BORDER | WS_SYSMENU | WS_CAPTION | WS_DLGFRAME, dpi)) return false;
    // The version text is cleared and the splash image is set to one fixed frame, so the pictures
    // do not depend on either.
    if (qvui::Control* c = w.FindControl(L"version")) c->setText(L"");
    if (qvui::Control* c = w.FindControl(L"foreImage")) c->setBkImage(L"skin/gif/bg07.png");
    return snapshot(w, name);
  }

  std::shared_ptr<qvui::SkinArchive> skin_;
  std::wstring out_;
  // Clipping records gather across all windows of the run and are written out at the end of run.
  std::vector<std::string> clipped_;
  // The number of PNGs written, which run reports.
  int written_ = 0;
  // When set, snapshot applies these colours to each window.
  std::optional<qvui::SystemColours> contrast_;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: skin-gallery SKIN.zip OUTPUT-DIR\n");
    return 2;
  }
  // The module handle is set before any window is created.
  qvui::setInstance(GetModuleHandleW(nullptr));
  qvui::GdiplusSession gdiplus;
  auto skin = qvui::SkinArchive::fromFile(argv[1]);
  // Without GDI+ or the archive, nothing can be drawn, so the exit code is 1 rather than the
  // bad-arguments code 2.
  if (!gdiplus.ok() || !skin) {
    std::fprintf(stderr, "gallery: no GDI+ or no skin archive\n");
    return 1;
  }
  // The skin becomes the default before any LayoutWindow loads its layout file.
  qvui::setDefaultSkin(skin);
  // The result is ignored, so an existing directory is fine. A directory that cannot be made shows
  // up later as PNGs that are not written.
  CreateDirectoryW(argv[2], nullptr);
  Gallery g(skin, argv[2]);
  return g.run() ? 0 : 1;
}
