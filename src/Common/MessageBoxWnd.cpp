/*
 * Shows the installer's skinned message box. Its layout, icon, texts and buttons come from
 * messageBoxLook for the kind, and the effect of each button comes from messageBoxEffect. RunModal
 * creates the box over its owner and blocks until it closes. ShowFor does the same through the
 * owner's CallOnUi and returns the close code. InitWindow finds the controls and fills their texts
 * from the language file, and OnClick turns a button into minimising, a request posted to the
 * owner, a close code or kEndRun.
 */
#include "Common/MessageBoxWnd.h"

#include <memory>

#include "Common/UserMessages.h"
#include "core/Utf8.h"
#include "win/Buttons.h"
#include "win/LanguageTexts.h"
#include "win/Log.h"
#include "win/SkinArchive.h"

MessageBoxWnd::MessageBoxWnd(HWND owner, MessageKind kind, int languageIndex, std::string languageFile, bool withRetry)
    : owner_(owner),
      kind_(static_cast<int>(kind)),
      languageIndex_(languageIndex),
      languageFile_(std::move(languageFile)),
      withRetry_(withRetry) {}

// The layout file depends only on the kind; withRetry does not change it.
std::wstring MessageBoxWnd::GetSkinFile() const { return qvui::widen(messageBoxLook(kind_).layout); }

UINT MessageBoxWnd::RunModal() {
  constexpr DWORD kStyle = WS_POPUP | WS_BORDER | WS_SYSMENU | WS_CAPTION | WS_DLGFRAME | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  // Returns 0 when the window cannot be created.
  if (!Create(owner_, L"MSGUIDemo", kStyle, 0, 0, 0, 452, 190)) return 0;
  // A layout as large as the first rectangle causes no resize, so the system frame would keep
  // its room; the skin draws the whole window.
  SetWindowPos(GetHWND(), nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // A main window hidden in the taskbar comes back before the box shows over it.
  if (owner_) SendMessageW(owner_, WM_SYSCOMMAND, SC_RESTORE, 0);
  CenterWindow();
  return ShowModal();
}

UINT MessageBoxWnd::ShowFor(qvui::WindowBase& owner, MessageKind kind, int languageIndex, const std::string& languageFile) {
  // Shared with the call, which outlives this frame when the owner goes while the box is open.
  auto code = std::make_shared<UINT>(0);
  const HWND ownerHwnd = owner.GetHWND();
  std::shared_ptr<qvui::SkinArchive> skin = owner.Skin();
  // The lambda copies the handle, the skin and the language file, not the owner. When the call
  // does not run, code stays 0 and 0 comes back.
  owner.CallOnUi([=] {
    MessageBoxWnd box(ownerHwnd, kind, languageIndex, languageFile);
    box.SetSkin(skin);
    *code = box.RunModal();
  });
  return *code;
}

void MessageBoxWnd::InitWindow() {
  closeBtn_ = Find<qvui::Button>(L"closebtn");
  minBtn_ = Find<qvui::Button>(L"minbtn");
  yesBtn_ = Find<qvui::Button>(L"btn_yes");
  noBtn_ = Find<qvui::Button>(L"btn_no");
  describe_ = FindControl(L"msg_describe");
  question_ = FindControl(L"msg_question");
  icon_ = FindControl(L"iconimage");
  On(qvui::notify::kClick, [this](qvui::Notification& n) { OnClick(n.sender); });
  On(qvui::notify::kHeaderClick, [](qvui::Notification&) {});
  On(qvui::notify::kItemActivate, [](qvui::Notification&) {});
  On(qvui::notify::kLink, [](qvui::Notification&) {});
  SetTexts();
}

void MessageBoxWnd::SetTexts() {
  const MessageBoxLook look = messageBoxLook(kind_, withRetry_);
  qvui::LanguageTexts texts;
  std::shared_ptr<qvui::SkinArchive> skin = Skin();
  // When the texts cannot be loaded, the labels keep the layout's words. Kinds whose look sets no
  // texts stop right after the two hidden labels.
  const bool loaded = skin && texts.load(*skin, languageFile_);
  // What screen readers call the picture buttons: the hidden labels the layout names them
  // by take the main window's words, in every kind of box.
  for (const wchar_t* name : {L"closebtn_name", L"minbtn_name"}) {
    const std::wstring words = loaded ? texts.text(L"install_page", name) : std::wstring();
    qvui::Control* label = FindControl(name);
    if (label && !words.empty()) label->setText(words);
  }
  if (!look.setsTexts) return;
  // Without message_page texts the box keeps the layout's words and icon and only logs.
  if (!loaded || texts.page(L"message_page").empty()) {
    QVUI_LOG << " message box " << kind_ << ": no message texts in language " << languageIndex_ << " ("
             << languageFile_ << ")";
    return;
  }
  if (icon_) icon_->setBkImage(qvui::widen(look.icon));
  auto entry = [&](const std::wstring& name) {
    // An entry name left empty in the look gives an empty text without a lookup.
    return name.empty() ? std::wstring() : texts.text(L"message_page", name);
  };
  // The No button is hidden, but its text is still set below.
  if (!look.showsNo && noBtn_) noBtn_->setVisible(false);
  if (yesBtn_) yesBtn_->setText(entry(look.entries.yes));
  if (noBtn_) noBtn_->setText(entry(look.entries.no));
  if (describe_) describe_->setText(entry(look.entries.describe));
  if (question_) question_->setText(entry(look.entries.question));
}

void MessageBoxWnd::OnClick(qvui::Control* sender) {
  BoxButton button;
  // Clicks on any other control do nothing.
  if (sender && sender == closeBtn_) button = BoxButton::Close;
  else if (sender && sender == minBtn_) button = BoxButton::Minimise;
  else if (sender && sender == yesBtn_) button = BoxButton::Yes;
  else if (sender && sender == noBtn_) button = BoxButton::No;
  else return;
  const BoxEffect effect = messageBoxEffect(kind_, button, withRetry_);
  // kEndRun goes back to RunMessageBox, which stops the run and quits. No other effect is applied
  // then.
  if (effect.endsProcess) {
    Close(kEndRun);
    return;
  }
  // The effects can combine: one click may minimise, post to the owner and close. A close code of
  // 0 keeps the box open.
  if (effect.minimises) SendMessageW(GetHWND(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  if (owner_ && effect.ownerRequest == BoxEffect::Owner::Quit) PostMessageW(owner_, UM_QUIT, 0, 0);
  if (owner_ && effect.ownerRequest == BoxEffect::Owner::DeleteDownload) PostMessageW(owner_, UM_DELETE_DOWNLOAD, 0, 0);
  if (effect.closeCode) Close(effect.closeCode);
}
