/*
 * Table-driven checks of two decisions made on the first page. OnRecordArrival takes a page's
 * start folder text, its current folder text and whether a language was picked. It must keep
 * whatever the user changed. OnPanelLink takes whether the panel is shown, which page it holds and
 * which link was clicked, and picks Show or Collapse. Every case carries a label that is streamed
 * into its failure messages.
 */
#include <gtest/gtest.h>

#include "Common/FirstPageChoices.h"

using namespace firstpage;

TEST(RecordArrival, KeepsWhatTheUserChoseBeforeIt) {
  struct Case {
    const char* what;
    BeforeRecord page;
    bool setDefaultFolder;
    bool chooseStartLanguage;
  };
  // The table expects the default folder only when the current text equals the start text exactly,
  // so "c:\\q" against "C:\\q" counts as typed, and it expects the start language only when none
  // was picked.
  const Case cases[] = {
      {"nothing touched", {L"", L"", false}, true, true},
      {"folder typed", {L"", L"D:\\Apps", false}, false, true},
      {"folder browsed, language picked", {L"", L"C:\\Users\\u\\Desktop\\Quorvelant", true}, false, false},
      {"language picked only", {L"", L"", true}, true, false},
      {"layout text kept", {L"C:\\Program Files\\Quorvelant", L"C:\\Program Files\\Quorvelant", false}, true, true},
      {"layout text cleared", {L"C:\\Program Files\\Quorvelant", L"", false}, false, true},
      {"typed back to the start text", {L"X", L"X", true}, true, false},
      {"differs only in case", {L"c:\\q", L"C:\\q", false}, false, true},
  };
  for (const Case& c : cases) {
    const RecordArrival a = OnRecordArrival(c.page);
    EXPECT_EQ(a.setDefaultFolder, c.setDefaultFolder) << c.what;
    EXPECT_EQ(a.chooseStartLanguage, c.chooseStartLanguage) << c.what;
  }
}

TEST(PanelLinks, FollowThePanelOnScreen) {
  struct Case {
    const char* what;
    PanelState panel;
    int link;
    PanelClick click;
  };
  // Collapse is expected only when the panel is shown and the clicked link is the page it holds;
  // in every collapsed row the link shows, whatever page was held.
  const Case cases[] = {
      {"collapsed: settings opens", {false, 0}, 1, PanelClick::Show},
      {"collapsed on the settings page: opens again", {false, 1}, 1, PanelClick::Show},
      {"settings shown: collapses", {true, 1}, 1, PanelClick::Collapse},
      {"licence shown: settings switches", {true, 0}, 1, PanelClick::Show},
      {"licence shown: licence collapses", {true, 0}, 0, PanelClick::Collapse},
      {"settings shown: licence switches", {true, 1}, 0, PanelClick::Show},
      {"collapsed: licence opens", {false, 0}, 0, PanelClick::Show},
  };
  for (const Case& c : cases) EXPECT_EQ(OnPanelLink(c.panel, c.link), c.click) << c.what;
}
