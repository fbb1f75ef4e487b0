/*
 * Keeps the chosen display language: its index into the language table, whether the user picked
 * it, and the licence controls. A list selection or ChooseStart sets the index. Apply then puts
 * that language's licence and texts on the window and returns the texts for the pages that fill in
 * their own. SelectItem raises the bar on counting its own selections as the user's through
 * selecting_.
 */
#include "Common/LanguagePage.h"

#include <vector>

#include "Common/QueuedEvent.h"
#include "Common/UserLanguage.h"
#include "easylogging++.h"
#include "install/Localisation.h"
#include "win/Combo.h"
#include "win/Container.h"
#include "win/LanguageTexts.h"
#include "win/SkinArchive.h"
#include "win/WindowBase.h"

void LanguagePage::Attach(qvui::WindowBase& window) {
  list_ = window.Find<qvui::Combo>(L"language_combox");
  licenceText_ = window.FindControl(L"license_text");
  licenceLayout_ = window.FindControl(L"license_text_layout");
}

bool LanguagePage::OnItemSelect(const qvui::Control* sender) {
  // Only notifications from the list itself count. picked_ turns true only for selections made
  // while SelectItem is not running.
  if (!list_ || sender != list_) return false;
  if (!selecting_) picked_ = true;
  index_ = list_->selectedIndex();
  return true;
}

bool LanguagePage::ChooseStart(bool select) {
  // The "Country" event is queued whether or not the start language is applied.
  const uilang::StartLanguage start = uilang::UserStartLanguage();
  QueueEvent("DownloaderInfo00", "Country", start.country);
  if (!select) return false;
  index_ = start.index;
  SelectItem(index_);
  return true;
}

void LanguagePage::SelectItem(int index) {
  if (!list_) return;
  std::vector<bool> visible;
  for (int i = 0; i < list_->itemCount(); ++i) {
    qvui::ListLabelElement* item = list_->item(i);
    visible.push_back(item && item->isVisible());
  }
  // ComboItemFor maps the language index to a list row using which rows are visible, so index_ may
  // end up different from the index asked for.
  index_ = uilang::ComboItemFor(index, visible);
  // A change raises "itemselect" at once, which applies the language; not the user's pick.
  selecting_ = true;
  list_->selectItem(index_, false);
  selecting_ = false;
}

std::optional<LanguagePage::Texts> LanguagePage::Apply(qvui::WindowBase& window) {
  const uilang::Language* language = uilang::LanguageAt(index_);
  if (!language) return std::nullopt;
  // When the language's licence control is missing, the licence text, the "LanguageSetting" event
  // and the height change are all skipped, but the texts are still applied.
  if (qvui::Control* licence = window.FindControl(language->licenceControl)) {
    if (licenceText_) licenceText_->setText(licence->text());
    QueueEvent("DownloaderInfo00", "LanguageSetting", language->settingLabel);
    if (licenceLayout_) licenceLayout_->setFixedHeight(language->licenceHeight);
  }

  std::shared_ptr<qvui::SkinArchive> skin = window.Skin();
  qvui::LanguageTexts texts;
  if (!skin || !texts.load(*skin, language->file)) {
    LOG(INFO) << " language file " << language->file << " cannot be read; texts stay as they are";
    return std::nullopt;
  }
  // The whole window turns round with the language, both ways, before the new texts land.
  window.SetRightToLeft(uilang::ReadsRightToLeft(index_));
  const Texts& page = texts.page(L"install_page");
  // Only controls named in the page's texts change; names that match no control are skipped.
  for (const auto& [name, text] : page) {
    if (qvui::Control* c = window.FindControl(name)) c->setText(text);
  }
  return page;
}
