// The installer's own message box: one message kind in one display language, modal to the
// main window. Depending on the kind and the button it closes, asks the main window to quit
// or to delete the downloaded files, or returns kEndRun: the caller ends the run and closes
// as a normal close does (the box itself ends nothing, so no worker is cut off mid-write).
#pragma once

#include <windows.h>

#include <string>

#include "Common/DialogRules.h"
#include "install/MessageKind.h"
#include "win/WindowBase.h"

namespace qvui {
class Button;
class Control;
}  // namespace qvui

class MessageBoxWnd : public qvui::WindowBase {
 public:
  // Returned when the button ends the installer (cancel confirmed, a network failure
  // acknowledged).
  static constexpr UINT kEndRun = 3;
  // Returned when the user chose Retry (a box made withRetry).
  static constexpr UINT kRetry = kRetryCloseCode;

  // `languageFile` is the file of `languageIndex` in the skin's "language/" folder.
  // withRetry: a network failure's box offers Retry and Cancel (canOfferRetry).
  MessageBoxWnd(HWND owner, MessageKind kind, int languageIndex, std::string languageFile, bool withRetry = false);

  // Creates the box over its owner, brings a minimised owner back and runs the box modally:
  // the owner is disabled until it is gone. Returns the close code (1 or 2, kEndRun; 0 when
  // the box could not be made; kRetry).
  UINT RunModal();

  // From any thread: runs a box on the owner's thread, after everything asked of that thread
  // before, and returns when the box has closed (0 when the owner is gone).
  static UINT ShowFor(qvui::WindowBase& owner, MessageKind kind, int languageIndex, const std::string& languageFile);

 protected:
  std::wstring GetWindowClassName() const override { return L"MESSAGEBOX_UI_Frame"; }
  UINT GetClassStyle() const override { return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_SAVEBITS; }
  std::wstring GetSkinFile() const override;
  void InitWindow() override;

 private:
  void SetTexts();
  void OnClick(qvui::Control* sender);

  HWND owner_;
  int kind_;
  int languageIndex_;
  std::string languageFile_;
  bool withRetry_;
  qvui::Button* closeBtn_ = nullptr;
  qvui::Button* minBtn_ = nullptr;
  qvui::Button* yesBtn_ = nullptr;
  qvui::Button* noBtn_ = nullptr;
  qvui::Control* describe_ = nullptr;
  qvui::Control* question_ = nullptr;
  qvui::Control* icon_ = nullptr;
};
