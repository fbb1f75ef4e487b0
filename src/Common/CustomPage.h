// The home page's lower half ("InstallCustom.xml"): the install button, the licence consent
// with its link, and the settings toggle.
#pragma once

namespace qvui {
class Button;
class CheckBox;
class Control;
class WindowBase;
}  // namespace qvui

class CustomPage {
 public:
  void Attach(qvui::WindowBase& window);

  // Install needs the product record and the consent.
  void EnableInstall(bool recordLoaded);
  // A click on the consent box, before it toggles itself: its event and the install button.
  void OnConsentClick(bool recordLoaded);
  bool IsConsent(const qvui::Control* sender) const;

  // The panel page a link opens (0 licence, 1 settings); -1 for any other sender.
  int PanelOfLink(const qvui::Control* sender) const;

  // The links are hidden while a language's texts change, and shown again after the window
  // has laid the new texts out.
  void HideLinks();
  void ShowLinks();

 private:
  qvui::Button* install_ = nullptr;
  qvui::CheckBox* consent_ = nullptr;
  qvui::Control* licenceLink_ = nullptr;
  qvui::Control* settingToggle_ = nullptr;
};
