/*
 * Tests the table rules for message boxes: the layout, icon, text entries and No button of each
 * message kind; the end-process, owner-request and close-code effects of each button; the Retry
 * variant that the network kinds 8 to 10 offer; and how launchFolder cuts the folder out of a
 * quoted command line. Each row-driven test uses SCOPED_TRACE, so a failing row reports its kind.
 */
#include <gtest/gtest.h>

#include "Common/DialogRules.h"

namespace {

TEST(MessageBoxLook, TextsIconAndButtonsPerKind) {
  struct Row {
    int kind;
    const char* layout;
    bool setsTexts;
    const char* icon;
    const wchar_t* describe;
    const wchar_t* question;
    const wchar_t* yes;
    const wchar_t* no;
    bool showsNo;
  };
  const char* help = "skin\\message_help.png";
  const char* warn = "skin\\message_exclamation.png";
  // Kinds 1 and 5 set no texts; kind 5 alone uses the download layout. Kinds 4 and 11 have no
  // question and hide No, with a single OK button.
  const Row rows[] = {
      {0, "MessageBox.xml", true, help, L"ReplaceDesText", L"ReplaceQueText", L"ReplaceText", L"CancelText", true},
      {2, "MessageBox.xml", true, help, L"CancelDesText", L"CancelQueText", L"YesText", L"NoText", true},
      {3, "MessageBox.xml", true, help, L"AppExistDesText", L"AppExistQueText", L"YesText", L"NoText", true},
      {4, "MessageBox.xml", true, warn, L"PathErrorDesText", L"", L"OkButtonText", L"", false},
      {5, "MessageBox_down.xml", false, "", L"", L"", L"", L"", true},
      {6, "MessageBox.xml", true, warn, L"InstallRunTimeOutDesText", L"InstallRunTimeOutQueText", L"ConfirmText", L"CancelText", false},
      {7, "MessageBox.xml", true, warn, L"MD5FailDesText", L"MD5FailQueText", L"ConfirmText", L"CancelText", false},
      {8, "MessageBox.xml", true, warn, L"UrlFailDexText", L"UrlFailQueText", L"ConfirmText", L"CancelText", false},
      {9, "MessageBox.xml", true, warn, L"InternetFailDesText", L"InternetFailQueText", L"ConfirmText", L"CancelText", false},
      {10, "MessageBox.xml", true, warn, L"InternetTimeoutDesText", L"InternetTimeoutQueText", L"ConfirmText", L"CancelText", false},
      {11, "MessageBox.xml", true, warn, L"NoEnoughSpaceDesText", L"", L"OkButtonText", L"", false},
      {1, "MessageBox.xml", false, "", L"", L"", L"", L"", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    // Kinds are plain ints; the table covers 0 to 11.
    const MessageBoxLook look = messageBoxLook(r.kind);
    EXPECT_EQ(look.layout, r.layout);
    EXPECT_EQ(look.setsTexts, r.setsTexts);
    EXPECT_EQ(look.icon, r.icon);
    EXPECT_EQ(look.entries.describe, r.describe);
    EXPECT_EQ(look.entries.question, r.question);
    EXPECT_EQ(look.entries.yes, r.yes);
    EXPECT_EQ(look.entries.no, r.no);
    EXPECT_EQ(look.showsNo, r.showsNo);
  }
}

TEST(MessageBoxEffect, EachButtonOfEachKind) {
  using O = BoxEffect::Owner;
  struct Row {
    int kind;
    BoxButton button;
    bool ends;
    O owner;
    unsigned code;
  };
  // From the rows, the close code is 1 for a confirming button, 2 for No or Close, and 0 when the
  // button ends the process. For kinds 6 and 7, the download files are deleted on confirm (and for
  // 7 on No too); kind 9's No asks the owner to quit.
  const Row rows[] = {
      // the cancel confirmation ends the process only on its confirming button
      {2, BoxButton::Yes, true, O::None, 0},
      {2, BoxButton::No, false, O::None, 2},
      {2, BoxButton::Close, false, O::None, 2},
      {1, BoxButton::Yes, true, O::None, 0},
      {0, BoxButton::Yes, false, O::None, 1},
      {3, BoxButton::Yes, false, O::None, 1},
      {3, BoxButton::No, false, O::None, 2},
      {3, BoxButton::Close, false, O::None, 2},
      {4, BoxButton::Yes, false, O::None, 1},
      {4, BoxButton::Close, false, O::None, 2},
      {11, BoxButton::Yes, false, O::None, 1},
      {5, BoxButton::Yes, false, O::None, 1},
      // a broken download: the files go when the user confirms, stay when the box is closed
      {6, BoxButton::Yes, false, O::DeleteDownload, 1},
      {7, BoxButton::Yes, false, O::DeleteDownload, 1},
      {7, BoxButton::No, false, O::DeleteDownload, 1},
      {6, BoxButton::Close, false, O::None, 2},
      {7, BoxButton::Close, false, O::None, 2},
      // no connection: every visible button ends the process
      {8, BoxButton::Yes, true, O::None, 0},
      {9, BoxButton::Yes, true, O::None, 0},
      {10, BoxButton::Yes, true, O::None, 0},
      {8, BoxButton::Close, true, O::None, 0},
      {9, BoxButton::Close, true, O::None, 0},
      {10, BoxButton::Close, true, O::None, 0},
      {9, BoxButton::No, false, O::Quit, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "kind " << r.kind << " button " << static_cast<int>(r.button));
    const BoxEffect e = messageBoxEffect(r.kind, r.button);
    EXPECT_EQ(e.endsProcess, r.ends);
    EXPECT_EQ(e.ownerRequest, r.owner);
    EXPECT_EQ(e.closeCode, r.code);
    // No button in this table minimises; only Minimise does, checked below.
    EXPECT_FALSE(e.minimises);
  }
  // Minimise closes with code 0, yet the process goes on.
  const BoxEffect min = messageBoxEffect(2, BoxButton::Minimise);
  EXPECT_TRUE(min.minimises);
  EXPECT_EQ(min.closeCode, 0u);
  EXPECT_FALSE(min.endsProcess);
}

TEST(MessageBoxRetry, TheNetworksBoxesOfferRetryBesideCancel) {
  for (int kind : {8, 9, 10}) {
    SCOPED_TRACE(::testing::Message() << "kind " << kind);
    EXPECT_TRUE(canOfferRetry(kind));
    // The second argument asks for the Retry variant: the buttons and the describe text change,
    // while the question and the icon stay those of the plain box.
    const MessageBoxLook look = messageBoxLook(kind, true);
    EXPECT_EQ(look.entries.yes, L"RetryText");
    EXPECT_EQ(look.entries.no, L"CancelText");
    EXPECT_TRUE(look.showsNo);
    EXPECT_EQ(look.entries.question, messageBoxLook(kind).entries.question);
    EXPECT_EQ(look.icon, messageBoxLook(kind).icon);
    // Retry closes the box with its own code; Cancel and the close button end the run.
    const BoxEffect retry = messageBoxEffect(kind, BoxButton::Yes, true);
    // Retry gets a close code of its own, so the caller can tell it from a confirm (1) and a
    // cancel (2).
    EXPECT_EQ(retry.closeCode, kRetryCloseCode);
    EXPECT_FALSE(retry.endsProcess);
    EXPECT_EQ(retry.ownerRequest, BoxEffect::Owner::None);
    for (BoxButton end : {BoxButton::No, BoxButton::Close}) {
      const BoxEffect e = messageBoxEffect(kind, end, true);
      EXPECT_TRUE(e.endsProcess);
      EXPECT_EQ(e.closeCode, 0u);
      EXPECT_EQ(e.ownerRequest, BoxEffect::Owner::None);
    }
    EXPECT_TRUE(messageBoxEffect(kind, BoxButton::Minimise, true).minimises);
  }
  // Other kinds have nothing to retry: their look and effects stay.
  for (int kind : {2, 3, 4, 6, 7, 11}) {
    SCOPED_TRACE(::testing::Message() << "kind " << kind);
    // For kinds without Retry, asking for the variant changes neither the look nor the effect.
    EXPECT_FALSE(canOfferRetry(kind));
    EXPECT_EQ(messageBoxLook(kind, true).entries.yes, messageBoxLook(kind).entries.yes);
    EXPECT_EQ(messageBoxLook(kind, true).showsNo, messageBoxLook(kind).showsNo);
    EXPECT_EQ(messageBoxEffect(kind, BoxButton::Yes, true).closeCode, messageBoxEffect(kind, BoxButton::Yes).closeCode);
  }
}

// Beside Retry a box says that Retry goes on with the download; the same kind without Retry
// (the source selection's box when no address is left) keeps its own text.
TEST(MessageBoxRetry, RetryBoxesHaveTextsOfTheirOwn) {
  struct Row {
    int kind;
    const wchar_t* plain;
    const wchar_t* withRetry;
  };
  const Row rows[] = {
      {8, L"UrlFailDexText", L"UrlFailRetryDesText"},
      {9, L"InternetFailDesText", L"InternetFailRetryDesText"},
      {10, L"InternetTimeoutDesText", L"InternetTimeoutRetryDesText"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "kind " << r.kind);
    // The plain describe entries stay for the same kinds when they are shown without Retry.
    EXPECT_EQ(messageBoxLook(r.kind).entries.describe, r.plain);
    EXPECT_EQ(messageBoxLook(r.kind, true).entries.describe, r.withRetry);
  }
}

TEST(LaunchFolder, FromTheQuotedCommandLine) {
  struct Row {
    const wchar_t* line;
    const wchar_t* folder;
  };
  // From the rows, the folder is the quoted path up to and including its last backslash; a path
  // with no folder, an empty line and a lone backslash all give an empty string.
  const Row rows[] = {
      {L"\"C:\\Program Files\\Krovlin\\Krovlin.exe\"", L"C:\\Program Files\\Krovlin\\"},
      {L"\"C:\\Krovlin.exe\"", L"C:\\"},
      {L"\"Krovlin.exe\"", L""},
      {L"", L""},
      {L"\\", L""},
  };
  // Each line is streamed after a failure, so a failing row reports its input.
  for (const Row& r : rows) EXPECT_EQ(launchFolder(r.line), r.folder) << r.line;
}

}  // namespace
