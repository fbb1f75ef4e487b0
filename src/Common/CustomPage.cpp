/*
 * Binds the install page's controls by name and keeps the install button enabled only once the
 * record has loaded and, if the page has a licence box, it is ticked. The other methods tell the
 * window which control sent a notification. Attach must run first, because every method works
 * through the pointers it sets and tolerates any that stayed null.
 */
#include "Common/CustomPage.h"

#include "Common/QueuedEvent.h"
#include "win/Buttons.h"
#include "win/WindowBase.h"

void CustomPage::Attach(qvui::WindowBase& window) {
  install_ = window.Find<qvui::Button>(L"install_btn");
  consent_ = window.Find<qvui::CheckBox>(L"license_checkbox");
  licenceLink_ = window.FindControl(L"license_link");
  settingToggle_ = window.FindControl(L"install_setting");
}

void CustomPage::EnableInstall(bool recordLoaded) {
  // Without a consent box, the button depends on the record alone.
  if (install_) install_->setEnabled(recordLoaded && (!consent_ || consent_->isChecked()));
}

void CustomPage::OnConsentClick(bool recordLoaded) {
  if (!consent_) return;
  // The box toggles itself after this notification.
  const bool unticking = consent_->isChecked();
  if (unticking) QueueEvent("DownloaderInfo00", "DisagreeTermsService");
  else QueueEvent("DownloaderInfo", "AgreeProxy");
  if (install_) install_->setEnabled(!unticking && recordLoaded);
}

bool CustomPage::IsConsent(const qvui::Control* sender) const { return sender && sender == consent_; }

// 0 for the licence link, 1 for the setting toggle, and -1 for anything else, including a null
// sender.
int CustomPage::PanelOfLink(const qvui::Control* sender) const {
  if (!sender) return -1;
  if (sender == licenceLink_) return 0;
  if (sender == settingToggle_) return 1;
  return -1;
}

void CustomPage::HideLinks() {
  if (licenceLink_) licenceLink_->setVisible(false);
  if (settingToggle_) settingToggle_->setVisible(false);
}

void CustomPage::ShowLinks() {
  if (settingToggle_) settingToggle_->setVisible(true);
  if (licenceLink_) licenceLink_->setVisible(true);
}
