// The installer's main window: the skinned layout "InstallMainWnd.xml" with its licence and
// settings panels, the language switch, the folder choice, the running page and the final
// start button. It loads the product record off the UI thread, so it is on screen at once,
// and carries out every request of the install worker on the UI thread in the order made.
//
// Use (process entry):
//   auto* window = new InstallUIMainWnd(flow);       // deletes itself in Finish()
//   ...first analytics events...
//   window->CreateMainWindow();                       // title "Krovlin", centred, shown
//   qvui::RunMessageLoop();
//   window->Finish();                                 // stops a running install, bounded
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "install/InstallFlow.h"
#include "install/InstallSession.h"
#include "install/InstallView.h"
#include "product/ProductDocument.h"
#include "win/WindowBase.h"

class CConfigure;
class ImageCarousel;

namespace qvui {
class Button;
class CheckBox;
class Combo;
class Control;
class Edit;
class Option;
class Progress;
class TabLayout;
}  // namespace qvui

class InstallUIMainWnd : public qvui::WindowBase, public InstallView {
 public:
  explicit InstallUIMainWnd(InstallFlow flow);
  ~InstallUIMainWnd() override;

  // Creates the window ("Krovlin", pop-up with system menu and minimise box, 600 by 400 at
  // 0,0, resized by the layout), centres it and shows it with the focus. False when the
  // window could not be created.
  bool CreateMainWindow();
  // After the message loop: asks a running install to stop, waits for it a bounded time,
  // destroys the window and deletes this object.
  void Finish();

  // InstallView, callable from the worker thread.
  void ShowDownloadProgress(int64_t downloadedBytes, int64_t totalBytes) override;
  void ShowInstallProgress(double percent) override;
  void ShowMessageBox(MessageKind kind) override;
  void ShowInstallFailed() override;
  void StopCarousel() override;
  void SaveProductLanguage() override;
  bool GetDownloadFolder(std::wstring& folder) override;
  void EndInstall() override;

  // UI thread.
  int StartInstall();
  std::wstring GetInstallDir() const;
  std::wstring GetProductExePath() const;
  int BrowseInstallDir();
  bool UpdateSpaceLabels(const std::wstring& folder);
  void SetPanelExpanded(bool expanded);
  int languageIndex() const { return languageIndex_; }
  int closeMode() const { return closeMode_; }

 protected:
  std::wstring GetWindowClassName() const override { return L"QUORVELANT_UI_Frame"; }
  std::wstring GetSkinFile() const override { return L"InstallMainWnd.xml"; }
  void InitWindow() override;
  void Notify(qvui::Notification& msg) override;
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT ResponseDefaultKeyEvent(WPARAM key) override;
  void OnFinalMessage(HWND hwnd) override;

 private:
  struct LoadMailbox;

  // Initialisation after the product record is there (UI thread).
  void ContinueInit(LoadedRecord loaded);
  void SetWindowIcon();

  void OnClick(qvui::Notification& msg);
  void OnLink(qvui::Notification& msg);
  void OnItemSelect(qvui::Notification& msg);
  void OnSelectChanged(qvui::Notification& msg);
  void InstallClick();
  void SettingToggle();
  // Shows `page` expanded or collapses the panel; true when it showed the page.
  bool PanelLink(int page);
  // 650 by the collapsed height, centred: the running and the ended page.
  void ShowCollapsedCentred();
  void CloseRequest();
  void StartApp();
  void QuitNow();

  // Localisation.
  // The "Country" event; with `select`, the user's start language selected and applied.
  void ChooseStartLanguage(bool select);
  void SelectLanguageItem(int index);
  void ApplyLanguage();
  std::wstring EmbeddedLabel(const char* name) const;

  // The carousel, the message box and the launch splash, windows of their own.
  void StartCarousel();
  void RunMessageBox(MessageKind kind);
  void RunLaunchSplash(const std::wstring& commandLine);

  // Progress handed over from the worker: the latest value, painted by a timer.
  void FlushProgress();
  void ApplyDownloadProgress();

  void DeleteDownload();
  void InstallEnded();

  // Record, folders, checks and the run; the worker is joined in Finish().
  InstallSession session_;
  std::shared_ptr<LoadMailbox> mailbox_;
  std::shared_ptr<CConfigure> config_;
  std::optional<productdoc::EmbeddedLabels> labels_;

  qvui::Button* minbtn_ = nullptr;
  qvui::Button* closebtn_ = nullptr;
  qvui::TabLayout* mainTabs_ = nullptr;
  qvui::Edit* pathEdit_ = nullptr;
  qvui::Progress* progress_ = nullptr;
  qvui::Control* installLabel_ = nullptr;
  qvui::Control* spaceNeed_ = nullptr;
  qvui::Control* spaceFree_ = nullptr;
  qvui::Control* installSetting_ = nullptr;
  qvui::Control* licenseLink_ = nullptr;
  qvui::CheckBox* licenseCheck_ = nullptr;
  qvui::CheckBox* improvementCheck_ = nullptr;
  qvui::TabLayout* setLayout_ = nullptr;
  qvui::TabLayout* pageLayout_ = nullptr;
  qvui::Button* installBtn_ = nullptr;
  qvui::Control* licenseText_ = nullptr;
  qvui::Control* licenseTextLayout_ = nullptr;
  qvui::Combo* languageCombo_ = nullptr;
  qvui::Control* imagePlay_ = nullptr;
  qvui::Control* background_ = nullptr;
  std::unique_ptr<ImageCarousel> carousel_;  // made when the first run starts

  int carouselImages_ = 0;
  std::wstring finalInstallDir_;
  std::wstring progressTemplate_;
  std::wstring spaceNeedTemplate_;
  std::wstring spaceFreeTemplate_;
  std::wstring productFolderName_;
  std::wstring logPath_;
  std::wstring defaultInstallDir_;
  int languageIndex_ = 0;
  int closeMode_ = 2;
  float freeSpace_ = 0;
  bool panelExpanded_ = false;  // the window's real height, not a remembered click
  std::wstring folderAtStart_;  // the path field when the window appeared
  bool languagePicked_ = false;  // the user picked a language in the list
  bool selectingLanguage_ = false;  // the window itself selects an item
  bool ready_ = false;  // the product record is loaded and the window initialised

  struct IconDeleter {
    void operator()(HICON icon) const {
      if (icon) DestroyIcon(icon);
    }
  };
  std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter> bigIcon_, smallIcon_;

  InstallRunInputs inputs_;  // fixed before the worker starts

  std::mutex progressLock_;
  bool progressDirty_ = false;
  std::int64_t progressDone_ = 0, progressTotal_ = 0;
  int downloaderType_ = 3;
};
