/*
 * Turns a message box's kind and a pressed button into what the box shows and what the press does,
 * with no window involved. messageBoxLook picks the layout, icon and language-entry names per
 * kind, then swaps in the Retry texts. messageBoxEffect settles the Retry case first and otherwise
 * decides by button and kind. networkFailure feeds both of them and canOfferRetry, so all three
 * agree on which kinds get Retry. launchFolder stands apart and cuts the folder out of a quoted
 * command line.
 */
#include "Common/DialogRules.h"

namespace {

constexpr char kHelpIcon[] = "skin\\message_help.png";
constexpr char kWarningIcon[] = "skin\\message_exclamation.png";

// Kinds whose failure leaves no way on: every visible button ends the process.
bool networkFailure(int kind) { return kind == 8 || kind == 9 || kind == 10; }

// Kinds whose files the main window deletes when the user confirms.
bool brokenDownload(int kind) { return kind == 6 || kind == 7; }

}  // namespace

bool canOfferRetry(int kind) { return networkFailure(kind); }

MessageBoxLook messageBoxLook(int kind, bool withRetry) {
  MessageBoxLook look;
  // Only kind 5 uses the other layout; every other kind, unknown ones included, gets
  // MessageBox.xml.
  look.layout = kind == 5 ? "MessageBox_down.xml" : "MessageBox.xml";
  auto set = [&](const char* icon, const wchar_t* describe, const wchar_t* question, const wchar_t* yes,
                 const wchar_t* no, bool showsNo) {
    look.icon = icon;
    look.entries = {describe, question, yes, no};
    look.showsNo = showsNo;
  };
  switch (kind) {
    case 0: set(kHelpIcon, L"ReplaceDesText", L"ReplaceQueText", L"ReplaceText", L"CancelText", true); break;
    case 2: set(kHelpIcon, L"CancelDesText", L"CancelQueText", L"YesText", L"NoText", true); break;
    case 3: set(kHelpIcon, L"AppExistDesText", L"AppExistQueText", L"YesText", L"NoText", true); break;
    case 4: set(kWarningIcon, L"PathErrorDesText", L"", L"OkButtonText", L"", false); break;
    case 6: set(kWarningIcon, L"InstallRunTimeOutDesText", L"InstallRunTimeOutQueText", L"ConfirmText", L"CancelText", false); break;
    case 7: set(kWarningIcon, L"MD5FailDesText", L"MD5FailQueText", L"ConfirmText", L"CancelText", false); break;
    case 8: set(kWarningIcon, L"UrlFailDexText", L"UrlFailQueText", L"ConfirmText", L"CancelText", false); break;
    case 9: set(kWarningIcon, L"InternetFailDesText", L"InternetFailQueText", L"ConfirmText", L"CancelText", false); break;
    case 10: set(kWarningIcon, L"InternetTimeoutDesText", L"InternetTimeoutQueText", L"ConfirmText", L"CancelText", false); break;
    case 11: set(kWarningIcon, L"NoEnoughSpaceDesText", L"", L"OkButtonText", L"", false); break;
    // Here the icon and the entry names stay empty, but the layout chosen above still applies.
    default: look.setsTexts = false; break;  // 5 keeps its layout; 1 and unknown kinds have no texts
  }
  // For any other kind withRetry is ignored. Kind 9 with Retry: describe becomes
  // InternetFailRetryDesText and the buttons Retry and Cancel, while the question stays
  // InternetFailQueText.
  if (withRetry && networkFailure(kind)) {
    // The plain texts send the user to install again; beside Retry they would mislead.
    look.entries.describe = kind == 8 ? L"UrlFailRetryDesText"
                            : kind == 9 ? L"InternetFailRetryDesText"
                                        : L"InternetTimeoutRetryDesText";
    look.entries.yes = L"RetryText";
    look.entries.no = L"CancelText";
    look.showsNo = true;
  }
  return look;
}

BoxEffect messageBoxEffect(int kind, BoxButton button, bool withRetry) {
  BoxEffect e;
  // Minimise falls through to the switch so it still minimises. With Retry, Yes closes with code
  // 4, and No or Close ends the process with closeCode left at 0.
  if (withRetry && networkFailure(kind) && button != BoxButton::Minimise) {
    if (button == BoxButton::Yes) e.closeCode = kRetryCloseCode;
    else e.endsProcess = true;
    return e;
  }
  switch (button) {
    case BoxButton::Close:
      // Without Retry, the close button of a network failure ends the process; for any other kind
      // it closes with 2, as No does.
      if (networkFailure(kind)) e.endsProcess = true;
      else e.closeCode = 2;
      break;
    case BoxButton::Minimise:
      e.minimises = true;
      break;
    case BoxButton::Yes:
      if (kind == 1 || kind == 2 || networkFailure(kind)) {
        e.endsProcess = true;
      } else if (brokenDownload(kind)) {
        e.ownerRequest = BoxEffect::Owner::DeleteDownload;
        e.closeCode = 1;
      } else {
        e.closeCode = 1;
      }
      break;
    case BoxButton::No:
      // Unlike Close, No on a network failure goes through the owner as a Quit request.
      if (networkFailure(kind)) {
        e.ownerRequest = BoxEffect::Owner::Quit;
        e.closeCode = 2;
      } else if (brokenDownload(kind)) {
        e.ownerRequest = BoxEffect::Owner::DeleteDownload;
        e.closeCode = 1;
      } else {
        e.closeCode = 2;
      }
      break;
  }
  return e;
}

std::wstring launchFolder(const std::wstring& commandLine) {
  const std::size_t slash = commandLine.rfind(L'\\');
  // A line too short to hold a quote and one character, or a backslash only at index 0, yields an
  // empty folder.
  if (commandLine.size() < 2 || slash == std::wstring::npos || slash < 1) return {};
  return commandLine.substr(1, slash);
}
