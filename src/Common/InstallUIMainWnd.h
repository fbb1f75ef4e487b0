// The installer's main window: the frame of the skinned layout "InstallMainWnd.xml". It owns
// the pages (CustomPage, LanguagePage, FolderPage, RunningPage, FinishedPage), switches
// between them (the home and running pages, the licence and settings panels, the finished
// page) and handles what belongs to the whole window: close, minimise, the system menu, keys
// and the arrival of the product record, which it loads off the UI thread so that the window
// is on screen at once. What the install worker asks of it is handled by WorkerRequests,
// which reaches the window only through WorkerRequestsWindow.
//
// Use (process entry):
//   auto* window = new InstallUIMainWnd(flow);       // deletes itself in Finish()
//   ...first analytics events...
//   window->CreateMainWindow();                       // title "Krovlin", centred, shown
//   qvui::RunMessageLoop();
//   window->Finish();                                 // stops a running install, bounded
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "Common/CustomPage.h"
#include "Common/FinishedPage.h"
#include "Common/FolderPage.h"
#include "Common/LanguagePage.h"
#include "Common/RunningPage.h"
#include "Common/TaskbarProgress.h"
#include "Common/WorkerRequests.h"
#include "Common/WorkerRequestsWindow.h"
#include "install/InstallFlow.h"
#include "install/InstallSession.h"
#include "install/InstallView.h"
#include "product/ProductDocument.h"
#include "win/WindowBase.h"

class CConfigure;

namespace qvui {
class Control;
class TabLayout;
}  // namespace qvui

class InstallUIMainWnd : public qvui::WindowBase, private WorkerRequestsWindow {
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

  // UI thread.
  int StartInstall();
  std::wstring GetInstallDir() const;
  std::wstring GetProductExePath() const;
  int BrowseInstallDir();
  bool UpdateSpaceLabels(const std::wstring& folder);
  void SetPanelExpanded(bool expanded);
  int languageIndex() const { return language_.index(); }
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
  // The taskbar button's progress; tests follow it through their own.
  virtual std::unique_ptr<TaskbarProgress> MakeTaskbarProgress();

 private:
  struct LoadMailbox;

  // Initialisation after the product record is there (UI thread).
  void ContinueInit(LoadedRecord loaded);
  void SetWindowIcon();
  std::wstring EmbeddedLabel(const char* name) const;

  void OnClick(qvui::Notification& msg);
  void OnLink(qvui::Notification& msg);
  void OnItemSelect(qvui::Notification& msg);
  void InstallClick();
  void SettingToggle();
  // Shows `page` of the panel expanded or collapses the panel; true when it showed the page.
  bool PanelLink(int page);
  // 650 by the collapsed height, centred: the running and the ended page.
  void ShowCollapsedCentred() override;
  // The end of a run: the home page again (showing the finished page), closing without a
  // question.
  void ShowEnded() override;
  void CloseRequest();
  void Minimise();
  void StartApp();
  void QuitNow() override;

  // The language of the language page on every page.
  void ApplyLanguage();

  // The message box and the launch splash, windows of their own. The box's close code;
  // withRetry: a network failure's box offers Retry.
  UINT RunMessageBox(MessageKind kind, bool withRetry = false) override;
  void RunLaunchSplash(const std::wstring& commandLine);

  // The rest of what the worker's requests need (WorkerRequestsWindow).
  HWND WindowHandle() const override { return GetHWND(); }
  bool PostToWindow(std::function<void()> fn) override { return PostToUi(std::move(fn)); }
  bool CallOnWindow(std::function<void()> fn) override { return CallOnUi(std::move(fn)); }
  RunningPage& Running() override { return running_; }
  FinishedPage& Finished() override { return finished_; }
  TaskbarProgress* Taskbar() override { return taskbar_.get(); }
  const CConfigure* Record() const override { return config_.get(); }
  bool WorkFolder(std::wstring& folder) const override { return session_.WorkFolder(folder); }
  void SaveProductLanguage() override { session_.SaveProductLanguage(inputs_.languageIndex); }

  // Record, folders, checks and the run; the worker is joined in Finish().
  InstallSession session_;
  std::shared_ptr<LoadMailbox> mailbox_;
  std::shared_ptr<CConfigure> config_;
  std::optional<productdoc::EmbeddedLabels> labels_;

  CustomPage custom_;
  LanguagePage language_;
  FolderPage folder_;
  RunningPage running_;
  FinishedPage finished_;
  WorkerRequests worker_;
  std::unique_ptr<TaskbarProgress> taskbar_;

  qvui::Control* minbtn_ = nullptr;
  qvui::Control* closebtn_ = nullptr;
  qvui::TabLayout* mainTabs_ = nullptr;  // 0 home, 1 running
  qvui::TabLayout* pageLayout_ = nullptr;  // home's upper half: 0 install, 1 finished
  qvui::TabLayout* setLayout_ = nullptr;  // the panel: 0 licence, 1 settings
  qvui::Control* background_ = nullptr;

  int closeMode_ = 2;
  bool panelExpanded_ = false;  // the window's real height, not a remembered click
  bool ready_ = false;  // the product record is loaded and the window initialised

  struct IconDeleter {
    void operator()(HICON icon) const {
      if (icon) DestroyIcon(icon);
    }
  };
  std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter> bigIcon_, smallIcon_;

  InstallRunInputs inputs_;  // fixed before the worker starts
};
