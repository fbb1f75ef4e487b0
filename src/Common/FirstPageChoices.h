// The first page's choices that need no window: what the product record changes when it
// arrives after the user has already chosen something, and what a click on a panel link
// does to the panel below.
#pragma once

#include <string>

namespace firstpage {

// The first page as the record finds it. The record may take minutes (a service that does
// not answer), and the user works on the page meanwhile.
struct BeforeRecord {
  std::wstring folderAtStart;  // the path field when the window appeared
  std::wstring folderNow;      // the path field when the record arrives
  bool languagePicked = false;  // a language was picked in the list
};

// What the record's arrival sets: only what the user has not touched. An open or closed
// panel is never changed by it.
struct RecordArrival {
  bool setDefaultFolder = false;  // the path field takes the default install folder
  bool chooseStartLanguage = false;  // the language list takes the user's start language
};

RecordArrival OnRecordArrival(const BeforeRecord& page);

// The panel below the first page: page 0 the licence, page 1 the settings.
struct PanelState {
  bool expanded = false;
  int shownPage = 0;
};

// A click on the link of `linkPage`: collapses the panel when it shows that page, otherwise
// shows that page expanded. Decided from the panel's real state, so no remembered "opened
// by" flag can disagree with the screen.
enum class PanelClick { Collapse, Show };

PanelClick OnPanelLink(const PanelState& panel, int linkPage);

}  // namespace firstpage
