// What the message box shows and does for each kind, and where the launch splash starts the
// product: plain rules, so that they are tested without a window.
#pragma once

#include <string>

// Which buttons a box can raise a click from.
enum class BoxButton { Close, Minimise, Yes, No };

// A language-file entry of the "message_page"; an empty name means the text is set empty.
struct MessageBoxTexts {
  std::wstring describe;  // msg_describe
  std::wstring question;  // msg_question
  std::wstring yes;       // btn_yes
  std::wstring no;        // btn_no
};

struct MessageBoxLook {
  std::string layout;     // layout file of the skin
  bool setsTexts = true;  // false: the layout's own texts and icon stay
  std::string icon;       // background of iconimage
  MessageBoxTexts entries;  // entry names of the language file
  bool showsNo = true;
};

// The close code of a box whose user chose Retry.
constexpr unsigned kRetryCloseCode = 4;

// Whether a box of `kind` can offer Retry: the network's failures (8, 9, 10), whose download
// resumes from the bytes it has.
bool canOfferRetry(int kind);

// The look of a box of `kind` (0..11; kinds the installer never requests get the first row's
// layout with no texts). withRetry, for a kind that can offer it: Retry and Cancel instead of
// the single confirming button, and a text of the kind that points at Retry.
MessageBoxLook messageBoxLook(int kind, bool withRetry = false);

// What pressing a button of a box does. At most one request goes to the owner, before the box
// closes. A button that ends the process closes the box with the end code; the owner sends
// the close event and ends as a normal close does.
struct BoxEffect {
  enum class Owner { None, Quit, DeleteDownload };
  bool endsProcess = false;
  Owner ownerRequest = Owner::None;
  unsigned closeCode = 0;  // 1, 2 or kRetryCloseCode; 0: the box stays
  bool minimises = false;
};

// With Retry offered, Retry closes with kRetryCloseCode; Cancel and the close button end.
BoxEffect messageBoxEffect(int kind, BoxButton button, bool withRetry = false);

// The folder a product command line starts in: from its second character (after the opening
// quote) up to and including the last backslash. Empty when the line names no folder.
std::wstring launchFolder(const std::wstring& commandLine);
