#include "Common/FirstPageChoices.h"

namespace firstpage {

RecordArrival OnRecordArrival(const BeforeRecord& page) {
  RecordArrival arrival;
  // Typed or browsed: any text other than the one shown at the start is the user's. Typing
  // the start text back counts as untouched, so the default folder still comes in.
  arrival.setDefaultFolder = page.folderNow == page.folderAtStart;
  arrival.chooseStartLanguage = !page.languagePicked;
  return arrival;
}

PanelClick OnPanelLink(const PanelState& panel, int linkPage) {
  return panel.expanded && panel.shownPage == linkPage ? PanelClick::Collapse : PanelClick::Show;
}

}  // namespace firstpage
