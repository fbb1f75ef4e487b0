// The message box over its owner: texts, icon and buttons of every kind in two languages,
// the effect of each button, and a box asked for from a worker thread.
#include <gtest/gtest.h>

#include <oleacc.h>
#include <wrl/client.h>

#include <atomic>
#include <memory>
#include <thread>

#include "Common/MessageBoxWnd.h"
#include "DialogsTestSupport.h"
#include "platform/win/UniqueHandle.h"
#include "win/LanguageTexts.h"
#include "win/SkinArchive.h"
#include "win/Snapshot.h"

namespace dialogs_test {
namespace {

// The window class whenWindowOpens waits for; each test drives the box from inside its modal loop
// through that callback.
constexpr wchar_t kBoxClass[] = L"MESSAGEBOX_UI_Frame";

// index is the language number handed to the box, file is its language file, and tag is the name
// used in traces and screenshot files.
struct Language {
  int index;
  const char* file;
  const char* tag;
};
const Language kEnglish{0, "language_english.xml", "en"};
const Language kJapanese{1, "language_japanese.xml", "ja"};
const Language kGerman{4, "language_german.xml", "de"};

// Returns null when the handle belongs to no MessageBoxWnd, which readBox checks before reading
// anything.
MessageBoxWnd* boxOf(HWND hwnd) { return dynamic_cast<MessageBoxWnd*>(qvui::WindowBase::FromHandle(hwnd)); }

// What a box showed when it opened.
struct Seen {
  bool opened = false;
  std::wstring describe, question, yes, no, icon;
  bool noShown = false;
  // ownerEnabled and ownerIconic start true, so the tests that expect them false also fail when
  // the box was never read.
  bool ownerEnabled = true;
  bool ownerIconic = true;
  DWORD thread = 0;
  bool snapshot = false;
  SIZE client{};
};

// Runs inside the box's modal loop. An absent control reads as <missing>, the owner's state is
// sampled while the box is up, and the client size is the box's own.
Seen readBox(HWND hwnd, HWND owner) {
  Seen s;
  MessageBoxWnd* box = boxOf(hwnd);
  if (!box) return s;
  s.opened = true;
  auto text = [&](const wchar_t* name) {
    qvui::Control* c = box->FindControl(name);
    return c ? c->text() : std::wstring(L"<missing>");
  };
  s.describe = text(L"msg_describe");
  s.question = text(L"msg_question");
  s.yes = text(L"btn_yes");
  s.no = text(L"btn_no");
  if (qvui::Control* icon = box->FindControl(L"iconimage")) s.icon = icon->bkImage();
  if (qvui::Control* no = box->FindControl(L"btn_no")) s.noShown = no->isVisible();
  s.ownerEnabled = IsWindowEnabled(owner) != FALSE;
  s.ownerIconic = IsIconic(owner) != FALSE;
  s.thread = GetWindowThreadProcessId(hwnd, nullptr);
  RECT rc;
  GetClientRect(hwnd, &rc);
  s.client = {rc.right, rc.bottom};
  return s;
}

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(owner_.open(), nullptr);
    pump();
  }
  HostWindow owner_;
};

// Each kind opens in each language and is closed from the callback with code 2, which RunModal
// must return. The owner must be disabled while the box is up and enabled again afterwards.
TEST_F(MessageBoxTest, EveryKindShowsItsTextsIconAndButtons) {
  const int kinds[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  for (const Language& lang : {kEnglish, kJapanese}) {
    qvui::LanguageTexts texts;
    ASSERT_TRUE(texts.load(*qvui::defaultSkin(), lang.file));
    for (int kind : kinds) {
      SCOPED_TRACE(::testing::Message() << lang.tag << " kind " << kind);
      Seen seen;
      const std::string shot = std::string("messagebox-") + lang.tag + "-kind" + std::to_string(kind);
      // The screenshot and the close both happen inside the modal loop; the screenshot name
      // carries the language and the kind.
      whenWindowOpens(kBoxClass, [&](HWND hwnd) {
        seen = readBox(hwnd, owner_.GetHWND());
        if (MessageBoxWnd* box = boxOf(hwnd)) {
          seen.snapshot = qvui::saveWindowPng(*box, screenshotPath(shot));
          box->Close(2);
        }
      });
      // The box is made after the wait is set, since RunModal blocks until the callback closes it.
      MessageBoxWnd box(owner_.GetHWND(), static_cast<MessageKind>(kind), lang.index, lang.file);
      EXPECT_EQ(box.RunModal(), 2u);
      ASSERT_TRUE(seen.opened);
      EXPECT_TRUE(seen.snapshot);
      EXPECT_FALSE(seen.ownerEnabled) << "the owner is disabled while the box is open";
      EXPECT_TRUE(IsWindowEnabled(owner_.GetHWND()));
      // The skin draws the whole window at the layout's size.
      EXPECT_EQ(seen.client.cx, kind == 5 ? 452 : 500);
      EXPECT_EQ(seen.client.cy, 190);

      const MessageBoxLook look = messageBoxLook(kind);
      // Kind 5 keeps its layout's fixed notice and single OK button, so the language entries are
      // not compared.
      if (kind == 5) {
        // The layout's own notice, untouched by the language.
        EXPECT_NE(seen.describe.find(L".NET Framework"), std::wstring::npos);
        EXPECT_EQ(seen.yes, L"OK");
        EXPECT_FALSE(seen.noShown);
        continue;
      }
      // When a kind names no entry for a control, that control is expected to read empty.
      auto entry = [&](const std::wstring& name) { return name.empty() ? std::wstring() : texts.text(L"message_page", name); };
      EXPECT_FALSE(entry(look.entries.describe).empty());
      EXPECT_EQ(seen.describe, entry(look.entries.describe));
      EXPECT_EQ(seen.question, entry(look.entries.question));
      EXPECT_EQ(seen.yes, entry(look.entries.yes));
      EXPECT_EQ(seen.no, entry(look.entries.no));
      EXPECT_EQ(seen.icon, qvui::widen(look.icon));
      EXPECT_EQ(seen.noShown, look.showsNo);
    }
  }
}

// The description is compared verbatim with its surrounding markup, and both languages must show
// the No button.
TEST_F(MessageBoxTest, CancelConfirmationReadsAsWritten) {
  struct Row {
    Language lang;
    const wchar_t* describe;
    const wchar_t* yes;
    const wchar_t* no;
  };
  const Row rows[] = {
      {kEnglish, L"{f 1}Are you sure to cancel installation?{/c}{/f}", L"Yes", L"No"},
      {kJapanese, L"{f 1}インストールをキャンセルしてもよろしいですか？{/c}{/f}", L"はい", L"いいえ"},
  };
  for (const Row& r : rows) {
    Seen seen;
    whenWindowOpens(kBoxClass, [&](HWND hwnd) {
      seen = readBox(hwnd, owner_.GetHWND());
      boxOf(hwnd)->Close(2);
    });
    MessageBoxWnd box(owner_.GetHWND(), MessageKind::Cancel, r.lang.index, r.lang.file);
    box.RunModal();
    EXPECT_EQ(seen.describe, r.describe);
    EXPECT_EQ(seen.yes, r.yes);
    EXPECT_EQ(seen.no, r.no);
    EXPECT_TRUE(seen.noShown);
  }
}

// A box over a right-to-left window is mirrored as a whole: close at the top left, the icon
// at the right of its text, Yes at the right of No; over a left-to-right one it is not.
TEST_F(MessageBoxTest, TakesTheDirectionOfTheWindowItIsShownOver) {
  // The same Arabic box is opened over a right-to-left owner and then a left-to-right one, so only
  // the owner's direction differs between the runs.
  const Language arabic{8, "language_arabic.xml", "ar"};
  for (bool rightToLeft : {true, false}) {
    SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
    owner_.SetRightToLeft(rightToLeft);
    bool opened = false, mirrored = false;
    RECT close{}, icon{}, text{}, yes{}, no{};
    int width = 0;
    whenWindowOpens(kBoxClass, [&](HWND hwnd) {
      MessageBoxWnd* box = boxOf(hwnd);
      if (!box) return;
      opened = true;
      mirrored = box->IsRightToLeft();
      // Pending layout is applied first so the positions read below are the ones on screen.
      box->host().layoutIfPending();
      auto at = [&](const wchar_t* name) {
        qvui::Control* c = box->FindControl(name);
        return c ? c->pos() : RECT{};
      };
      close = at(L"closebtn"), icon = at(L"iconimage"), text = at(L"msg_describe"), yes = at(L"btn_yes"),
      no = at(L"btn_no");
      RECT rc;
      GetClientRect(hwnd, &rc);
      width = rc.right;
      if (rightToLeft) {
        EXPECT_TRUE(qvui::saveWindowPng(*box, screenshotPath("messagebox-ar-kind2")));
      }
      box->Close(2);
    });
    MessageBoxWnd box(owner_.GetHWND(), MessageKind::Cancel, arabic.index, arabic.file);
    box.RunModal();
    ASSERT_TRUE(opened);
    EXPECT_EQ(mirrored, rightToLeft);
    // A close button whose right edge lies in the left half of the client area stands at the left.
    EXPECT_EQ(close.right < width / 2, rightToLeft);
    EXPECT_EQ(icon.left > text.right, rightToLeft);
    EXPECT_EQ(yes.left > no.right, rightToLeft);
  }
  owner_.SetRightToLeft(false);
}

// A language file without message entries leaves the layout's texts: Yes on the button, an empty
// description, and No still shown.
TEST_F(MessageBoxTest, LanguageFileWithoutMessagesSetsNoTexts) {
  Seen seen;
  whenWindowOpens(kBoxClass, [&](HWND hwnd) {
    seen = readBox(hwnd, owner_.GetHWND());
    boxOf(hwnd)->Close(2);
  });
  MessageBoxWnd box(owner_.GetHWND(), MessageKind::MD5Fail, 0, "language_missing.xml");
  box.RunModal();
  ASSERT_TRUE(seen.opened);
  EXPECT_EQ(seen.yes, L"Yes");  // the layout's own
  EXPECT_EQ(seen.describe, L"");
  EXPECT_TRUE(seen.noShown);
}

TEST_F(MessageBoxTest, WindowButtonsAreNamedInTheBoxLanguage) {
  // Accessible names are read over COM. CoUninitialize runs only when this call succeeded, S_FALSE
  // included, so that it balances the call.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  struct Row {
    Language lang;
    int kind;
    const char* close;
    const char* minimise;
  };
  const Row rows[] = {
      {kEnglish, 2, "Close", "Minimise"},
      {kGerman, 2, "Schließen", "Minimieren"},
      {kGerman, 5, "Schließen", "Minimieren"},  // the box whose texts the layout fixes
      {{0, "language_missing.xml", "missing"}, 7, "Close", "Minimise"},  // the layout's own words
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.lang.tag << " kind " << r.kind);
    std::string close = "<not read>", minimise = "<not read>";
    whenWindowOpens(kBoxClass, [&](HWND hwnd) {
      MessageBoxWnd* box = boxOf(hwnd);
      Microsoft::WRL::ComPtr<IAccessible> acc;
      if (box && SUCCEEDED(AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                                      reinterpret_cast<void**>(acc.GetAddressOf())))) {
        auto nameOf = [&](const wchar_t* control) {
          VARIANT id;
          VariantInit(&id);
          id.vt = VT_I4;
          id.lVal = box->host().accessibleId(box->FindControl(control));
          BSTR name = nullptr;
          if (id.lVal == 0 || acc->get_accName(id, &name) != S_OK) return std::string("<none>");
          // The BSTR length comes from SysStringLen, and the string is freed once it has been
          // copied.
          std::string words = qvui::narrow(std::wstring(name, SysStringLen(name)));
          SysFreeString(name);
          return words;
        };
        close = nameOf(L"closebtn");
        minimise = nameOf(L"minbtn");
      }
      if (box) box->Close(2);
    });
    MessageBoxWnd box(owner_.GetHWND(), static_cast<MessageKind>(r.kind), r.lang.index, r.lang.file);
    box.RunModal();
    EXPECT_EQ(close, r.close);
    EXPECT_EQ(minimise, r.minimise);
  }
  if (SUCCEEDED(com)) CoUninitialize();
}

// Yes returns 1, and No or close returns 2. In this table only Yes on kinds 6 and 7 must post
// UM_DELETE_DOWNLOAD to the owner.
TEST_F(MessageBoxTest, ButtonsCloseAndAskTheOwner) {
  struct Row {
    int kind;
    const wchar_t* button;
    UINT code;
    std::vector<UINT> posted;
  };
  const Row rows[] = {
      {2, L"btn_no", 2, {}},
      {2, L"closebtn", 2, {}},
      {3, L"btn_yes", 1, {}},
      {3, L"btn_no", 2, {}},
      {3, L"closebtn", 2, {}},
      {4, L"btn_yes", 1, {}},
      {11, L"closebtn", 2, {}},
      {6, L"btn_yes", 1, {UM_DELETE_DOWNLOAD}},
      {7, L"btn_yes", 1, {UM_DELETE_DOWNLOAD}},
      {7, L"closebtn", 2, {}},  // the files stay
      {5, L"btn_yes", 1, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "kind " << r.kind << " " << qvui::narrow(r.button));
    owner_.posted.clear();
    bool clicked = false;
    whenWindowOpens(kBoxClass, [&](HWND hwnd) {
      MessageBoxWnd* box = boxOf(hwnd);
      qvui::Control* button = box ? box->FindControl(r.button) : nullptr;
      // Without the button, the box is closed with 0, so RunModal returns a code no row expects
      // and clicked stays false, instead of the loop waiting forever.
      if (!button) {
        if (box) box->Close(0);
        return;
      }
      clicked = true;
      // Layout is forced so that centre() gives the button's on-screen middle before the click.
      box->host().layoutNow();
      mouseClick(hwnd, centre(*button));
    });
    MessageBoxWnd box(owner_.GetHWND(), static_cast<MessageKind>(r.kind), 0, "language_english.xml");
    EXPECT_EQ(box.RunModal(), r.code);
    EXPECT_TRUE(clicked);
    // Posted messages reach the host only when pumped, so pumping comes before comparing them.
    pump();
    EXPECT_EQ(owner_.posted, r.posted);
  }
}

// The owner is minimised first; the box must have restored it by the time it shows.
TEST_F(MessageBoxTest, MinimisedOwnerComesBackFirst) {
  ShowWindow(owner_.GetHWND(), SW_MINIMIZE);
  pump();
  ASSERT_TRUE(IsIconic(owner_.GetHWND()));
  Seen seen;
  whenWindowOpens(kBoxClass, [&](HWND hwnd) {
    seen = readBox(hwnd, owner_.GetHWND());
    boxOf(hwnd)->Close(2);
  });
  MessageBoxWnd box(owner_.GetHWND(), MessageKind::InternetFail, 0, "language_english.xml");
  box.RunModal();
  ASSERT_TRUE(seen.opened);
  EXPECT_FALSE(seen.ownerIconic);
}

// ShowFor is called on a worker, yet the box must run on this thread, the owner's, while the
// worker blocks. pumpUntil keeps this thread's messages flowing so the box can open and be
// clicked.
TEST_F(MessageBoxTest, WorkerWaitsWhileTheBoxRunsOnTheWindowThread) {
  std::atomic<bool> returned{false};
  std::atomic<UINT> code{99};
  // A manual-reset event, so the pump's check keeps seeing it set after the worker signals.
  qv::platform::win::UniqueHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  Seen seen;
  bool workerWaiting = false;
  whenWindowOpens(kBoxClass, [&](HWND hwnd) {
    seen = readBox(hwnd, owner_.GetHWND());
    // Sampled at open time: neither the flag nor the event may be set while the box is still up.
    workerWaiting = !returned.load() && WaitForSingleObject(done.get(), 0) == WAIT_TIMEOUT;
    MessageBoxWnd* box = boxOf(hwnd);
    box->host().layoutNow();
    mouseClick(hwnd, centre(*box->FindControl(L"btn_no")));
  });
  std::thread worker([&] {
    // Answered by clicking No in the callback, so ShowFor is expected to return 2.
    code = MessageBoxWnd::ShowFor(owner_, MessageKind::AppExist, 0, "language_english.xml");
    returned = true;
    SetEvent(done.get());
  });
  // The pump is bounded, and the worker is joined before any assertion can leave the test with it
  // still running.
  const bool ended = pumpUntil([&] { return WaitForSingleObject(done.get(), 0) == WAIT_OBJECT_0; });
  worker.join();
  ASSERT_TRUE(ended);
  ASSERT_TRUE(seen.opened);
  EXPECT_TRUE(workerWaiting) << "the worker returned before the box closed";
  EXPECT_EQ(seen.thread, GetCurrentThreadId()) << "the box runs on its owner's thread";
  EXPECT_FALSE(seen.ownerEnabled);
  EXPECT_EQ(code.load(), 2u);
  // The sentence starts five characters in, after a markup prefix like the {f 1} of the cancel
  // texts.
  EXPECT_EQ(seen.describe.find(L"Krovlin is running now"), 5u);
}

// The buttons that end the installer close the box with the end code and end nothing
// themselves: the owner stops its run and closes as a normal close does.
TEST_F(MessageBoxTest, EndingButtonsOnlyReturnTheEndCode) {
  // Ending buttons return kEndRun; No on kind 2 returns 2, for contrast.
  struct Row {
    int kind;
    const wchar_t* button;
    UINT code;
  };
  const Row rows[] = {
      {2, L"btn_yes", MessageBoxWnd::kEndRun},  {8, L"btn_yes", MessageBoxWnd::kEndRun},
      {9, L"closebtn", MessageBoxWnd::kEndRun}, {10, L"btn_yes", MessageBoxWnd::kEndRun},
      {2, L"btn_no", 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "kind " << r.kind << " " << qvui::narrow(r.button));
    owner_.posted.clear();
    whenWindowOpens(kBoxClass, [&](HWND hwnd) {
      MessageBoxWnd* box = boxOf(hwnd);
      box->host().layoutNow();
      if (qvui::Control* c = box->FindControl(r.button)) mouseClick(hwnd, centre(*c));
    });
    MessageBoxWnd box(owner_.GetHWND(), static_cast<MessageKind>(r.kind), 0, "language_english.xml");
    EXPECT_EQ(box.RunModal(), r.code);
    MSG quit;
    // PeekMessageW removes any WM_QUIT left on the queue; finding one would mean the box ended the
    // test's message loop.
    EXPECT_FALSE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the box ended the message loop";
    pump();
    EXPECT_TRUE(owner_.posted.empty());
  }
}

// A network failure's box with Retry: both buttons show in the box's language; Retry returns
// its own code and asks nothing of the owner, Cancel and the close button end the run.
TEST_F(MessageBoxTest, NetworkBoxesOfferRetryBesideCancel) {
  // The trailing true to the constructor and to messageBoxLook selects the Retry variant. Yes
  // shows RetryText and returns kRetry, while No and close return kEndRun.
  struct Row {
    int kind;
    Language lang;
    const wchar_t* button;
    UINT code;
  };
  const Row rows[] = {
      {8, kEnglish, L"btn_yes", MessageBoxWnd::kRetry},  {9, kGerman, L"btn_yes", MessageBoxWnd::kRetry},
      {10, kJapanese, L"btn_yes", MessageBoxWnd::kRetry}, {10, kEnglish, L"btn_no", MessageBoxWnd::kEndRun},
      {8, kGerman, L"closebtn", MessageBoxWnd::kEndRun},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.lang.tag << " kind " << r.kind << " " << qvui::narrow(r.button));
    qvui::LanguageTexts texts;
    ASSERT_TRUE(texts.load(*qvui::defaultSkin(), r.lang.file));
    owner_.posted.clear();
    Seen seen;
    whenWindowOpens(kBoxClass, [&](HWND hwnd) {
      seen = readBox(hwnd, owner_.GetHWND());
      MessageBoxWnd* box = boxOf(hwnd);
      seen.snapshot = qvui::saveWindowPng(
          *box, screenshotPath(std::string("messagebox-retry-") + r.lang.tag + "-kind" + std::to_string(r.kind)));
      box->host().layoutNow();
      if (qvui::Control* c = box->FindControl(r.button)) mouseClick(hwnd, centre(*c));
    });
    MessageBoxWnd box(owner_.GetHWND(), static_cast<MessageKind>(r.kind), r.lang.index, r.lang.file, true);
    EXPECT_EQ(box.RunModal(), r.code);
    ASSERT_TRUE(seen.opened);
    EXPECT_TRUE(seen.snapshot);
    EXPECT_TRUE(seen.noShown);
    EXPECT_FALSE(texts.text(L"message_page", L"RetryText").empty());
    EXPECT_EQ(seen.yes, texts.text(L"message_page", L"RetryText"));
    EXPECT_EQ(seen.no, texts.text(L"message_page", L"CancelText"));
    EXPECT_NE(seen.yes, seen.no);
    // The text beside Retry is the kind's own Retry text, not the one that asks to install again.
    const std::wstring retryText = texts.text(L"message_page", messageBoxLook(r.kind, true).entries.describe);
    EXPECT_FALSE(retryText.empty());
    EXPECT_EQ(seen.describe, retryText);
    EXPECT_NE(seen.describe, texts.text(L"message_page", messageBoxLook(r.kind).entries.describe));
    pump();
    EXPECT_TRUE(owner_.posted.empty());
  }
}

// Every language carries the Retry boxes' texts: a missing entry would leave the box empty.
TEST(MessageBoxLanguages, EveryLanguageHasTheRetryTexts) {
  // The fifteen language files checked; each must load from the default skin.
  const char* files[] = {"language_english.xml",    "language_japanese.xml",   "language_chinese.xml",
                         "language_spanish.xml",    "language_german.xml",     "language_french.xml",
                         "language_russian.xml",    "language_portuguese.xml", "language_arabic.xml",
                         "language_italiano.xml",   "language_chinesetrad.xml", "language_korean.xml",
                         "language_nederland.xml",  "language_indonesian.xml", "language_turkish.xml"};
  for (const char* file : files) {
    qvui::LanguageTexts texts;
    ASSERT_TRUE(texts.load(*qvui::defaultSkin(), file)) << file;
    // For kinds 8, 9 and 10, the Retry variant's description, Yes and No entries must each resolve
    // to non-empty text.
    for (int kind : {8, 9, 10}) {
      const MessageBoxLook look = messageBoxLook(kind, true);
      for (const std::wstring& entry : {look.entries.describe, look.entries.yes, look.entries.no})
        EXPECT_FALSE(texts.text(L"message_page", entry).empty()) << file << " " << qvui::narrow(entry);
    }
  }
}

}  // namespace
}  // namespace dialogs_test
