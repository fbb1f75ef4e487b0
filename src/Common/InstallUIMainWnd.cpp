#include "Common/InstallUIMainWnd.h"

#include <shlobj.h>
#include <shellapi.h>

#include <algorithm>
#include <utility>

#include "Common/CAlientWnd.h"
#include "Common/CarouselState.h"
#include "Common/FirstPageChoices.h"
#include "Common/ImageCarousel.h"
#include "Common/InstallFlowChoice.h"
#include "Common/InstallPaths.h"
#include "Common/Localisation.h"
#include "Common/MessageBoxWnd.h"
#include "Common/UserLanguage.h"
#include "Common/UserMessages.h"
#include "analytics/CUserLog.h"
#include "core/Markup.h"
#include "core/Template.h"
#include "core/Utf8.h"
#include "easylogging++.h"
#include "platform/win/Registry.h"
#include "platform/win/UniqueHandle.h"
#include "product/CConfigure.h"
#include "product/EmbeddedConfigure.h"
#include "product/LoggingSetup.h"
#include "product/ProductRules.h"
#include "product/WorkFiles.h"
#include "resources/ResourceIds.h"
#include "win/Buttons.h"
#include "win/Combo.h"
#include "win/Container.h"
#include "win/Edit.h"
#include "win/LanguageTexts.h"
#include "win/Module.h"
#include "win/Progress.h"
#include "win/SkinArchive.h"

namespace {

// Paints the latest download progress; a screen shows no more than this. The carousel has
// 2000 and 2001 on this window.
constexpr UINT_PTR kProgressTimer = 2002;
static_assert(kProgressTimer != carousel::kStepTimerId && kProgressTimer != carousel::kFrameTimerId);
constexpr UINT kProgressPaintMs = 33;
constexpr int kWidth = 650;
constexpr int kCollapsedHeight = 360;
constexpr int kExpandedHeight = 560;

void queue(const char* category, const char* action, const std::string& label = "") {
  CUserLog::instance().send(category, action, label, false);
}

bool onThreadOf(HWND hwnd) { return hwnd && GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId(); }

}  // namespace

// Where the loader thread hands the product record over; the window leaves it when it goes,
// so a load that ends later finds nobody to tell.
struct InstallUIMainWnd::LoadMailbox {
  std::mutex lock;
  InstallUIMainWnd* window = nullptr;
};

InstallUIMainWnd::InstallUIMainWnd(InstallFlow flow)
    : session_(std::move(flow)), mailbox_(std::make_shared<LoadMailbox>()) {
  mailbox_->window = this;
}

InstallUIMainWnd::~InstallUIMainWnd() {
  std::lock_guard<std::mutex> lock(mailbox_->lock);
  mailbox_->window = nullptr;
}

bool InstallUIMainWnd::CreateMainWindow() {
  if (!Create(nullptr, L"Krovlin", WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 600, 400)) return false;
  CenterWindow();
  ShowWindow(true, true);
  SetFocus(GetHWND());
  return true;
}

void InstallUIMainWnd::Finish() {
  session_.RequestStop();
  // The worker's requests to a window that is gone are dropped, so it cannot wait on us.
  if (HWND hwnd = GetHWND()) DestroyWindow(hwnd);
  // Every wait of a stopped run ends at once: the worker is gone before this object and
  // before the process's static objects.
  session_.Join();
  delete this;
}

void InstallUIMainWnd::OnFinalMessage(HWND) {
  // Finish() deletes the object: the worker may still use it until then.
}

// ---------------------------------------------------------------------------------------
// Initialisation

void InstallUIMainWnd::InitWindow() {
  carouselImages_ = ImageCarousel::CountImages(host().images());

  minbtn_ = Find<qvui::Button>(L"minbtn");
  closebtn_ = Find<qvui::Button>(L"closebtn");
  mainTabs_ = Find<qvui::TabLayout>(L"main_tablayout");
  pathEdit_ = Find<qvui::Edit>(L"install_file_path_edit");
  progress_ = Find<qvui::Progress>(L"install_progress");
  installLabel_ = FindControl(L"install_label");
  spaceNeed_ = FindControl(L"space_need");
  spaceFree_ = FindControl(L"space_free");
  installSetting_ = FindControl(L"install_setting");
  licenseLink_ = FindControl(L"license_link");
  licenseCheck_ = Find<qvui::CheckBox>(L"license_checkbox");
  improvementCheck_ = Find<qvui::CheckBox>(L"agree_improvement_checkbox");
  setLayout_ = Find<qvui::TabLayout>(L"set_layout");
  pageLayout_ = Find<qvui::TabLayout>(L"page_layout");
  installBtn_ = Find<qvui::Button>(L"install_btn");
  licenseText_ = FindControl(L"license_text");
  licenseTextLayout_ = FindControl(L"license_text_layout");
  languageCombo_ = Find<qvui::Combo>(L"language_combox");
  imagePlay_ = FindControl(L"image_play");
  background_ = FindControl(L"backgroudlayout");

  On(qvui::notify::kClick, [this](qvui::Notification& n) { OnClick(n); });
  On(qvui::notify::kItemSelect, [this](qvui::Notification& n) { OnItemSelect(n); });
  On(qvui::notify::kSelectChanged, [this](qvui::Notification& n) { OnSelectChanged(n); });
  On(qvui::notify::kHeaderClick, [](qvui::Notification&) {});

  // The window shows at once; the record may take minutes when the service does not
  // answer. Install waits for it.
  if (installBtn_) installBtn_->setEnabled(false);
  SetWindowIcon();
  SetPanelExpanded(false);
  // What the user types or browses meanwhile is kept when the record comes.
  folderAtStart_ = pathEdit_ ? pathEdit_->text() : std::wstring();

  std::shared_ptr<LoadMailbox> mailbox = mailbox_;
  const HMODULE module = qvui::instance();
  std::thread([mailbox, module] {
    auto loaded = std::make_shared<LoadedRecord>(InstallSession::LoadRecord(module));
    HoldRecordForTest();
    std::lock_guard<std::mutex> lock(mailbox->lock);
    if (InstallUIMainWnd* window = mailbox->window) {
      window->PostToUi([window, loaded] { window->ContinueInit(std::move(*loaded)); });
    }
  }).detach();
}

void InstallUIMainWnd::ContinueInit(LoadedRecord loaded) {
  config_ = loaded.record;
  session_.Adopt(std::move(loaded));
  labels_ = session_.labels();

  // Only what the user has not touched meanwhile takes the record's values; the panel stays
  // as the user left it.
  const firstpage::RecordArrival arrival = firstpage::OnRecordArrival(
      {folderAtStart_, pathEdit_ ? pathEdit_->text() : std::wstring(), languagePicked_});
  defaultInstallDir_ = InstallSession::DefaultInstallFolder();
  if (pathEdit_ && arrival.setDefaultFolder) pathEdit_->setText(defaultInstallDir_);

  productFolderName_ = config_->Software_name;
  logPath_ = session_.logPath();
  downloaderType_ = config_->Downloader_type;

  ChooseStartLanguage(arrival.chooseStartLanguage);
  ready_ = true;
  if (installBtn_) installBtn_->setEnabled(!licenseCheck_ || licenseCheck_->isChecked());
}

void InstallUIMainWnd::SetWindowIcon() {
  int size = GetSystemMetrics(SM_CXICON);
  size = (size + 15) / 16 * 16;
  auto load = [size] {
    return static_cast<HICON>(LoadImageW(qvui::instance(), MAKEINTRESOURCEW(KROVLIN_RES_ICON), IMAGE_ICON, size, size, 0));
  };
  bigIcon_.reset(load());
  smallIcon_.reset(load());
  if (bigIcon_) SendMessageW(GetHWND(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_.get()));
  if (smallIcon_) SendMessageW(GetHWND(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_.get()));
}

std::wstring InstallUIMainWnd::EmbeddedLabel(const char* name) const {
  return labels_ ? qvui::widen(labels_->text(name)) : std::wstring();
}

// ---------------------------------------------------------------------------------------
// Notifications, messages, keys

void InstallUIMainWnd::Notify(qvui::Notification& msg) {
  if (_wcsicmp(msg.type.c_str(), qvui::notify::kLink) == 0) OnLink(msg);
  WindowBase::Notify(msg);
}

void InstallUIMainWnd::OnClick(qvui::Notification& msg) {
  qvui::Control* sender = msg.sender;
  if (!sender) return;
  const std::wstring& name = sender->name();
  if (sender == closebtn_) return CloseRequest();
  if (sender == minbtn_) {
    queue("DownloaderInfo", "ClickHide");
    SendMessageW(GetHWND(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    return;
  }
  if (name == L"install_minbtn") {
    SendMessageW(GetHWND(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    return;
  }
  if (name == L"install_closebtn") return CloseRequest();
  if (name == L"step_last") {
    StopCarousel();
    if (mainTabs_) mainTabs_->selectItem(0);
    return;
  }
  if (name == L"install_btn") return InstallClick();
  if (name == L"finish_btn") return QuitNow();
  if (name == L"browser_btn") {
    queue("DownloaderInfo", "ClickBrowse");
    BrowseInstallDir();
    return;
  }
  if (name == L"cancel_btn") return CloseRequest();
  if (sender == licenseCheck_) {
    // The box toggles itself after this notification.
    const bool unticking = licenseCheck_->isChecked();
    if (unticking) queue("DownloaderInfo00", "DisagreeTermsService");
    else queue("DownloaderInfo", "AgreeProxy");
    if (installBtn_) installBtn_->setEnabled(!unticking && ready_);
    return;
  }
  if (name == L"start_app") {
    queue("DownloaderInfo00", "Start001");
    queue("Download", "7.ProgramLaunch");
    return StartApp();
  }
  if (name == L"install_setting") return SettingToggle();
}

void InstallUIMainWnd::InstallClick() {
  queue("DownloaderInfo00", "ClickInstall001");
  queue("Download", "2.DownStart");
  queue("Other", "ImprovementPlan", improvementCheck_ && improvementCheck_->isChecked() ? "Enable" : "Disabled");
  queue("Other", "SetLanguage", uilang::LanguageWord(languageIndex_));
  if (pathEdit_ && pathEdit_->text() != defaultInstallDir_) queue("Other", "SetPath");
  StartInstall();
}

void InstallUIMainWnd::SettingToggle() {
  if (PanelLink(1)) queue("DownloaderInfo00", "DownloadSetting");
}

bool InstallUIMainWnd::PanelLink(int page) {
  if (!setLayout_) return false;
  if (firstpage::OnPanelLink({panelExpanded_, setLayout_->selectedIndex()}, page) == firstpage::PanelClick::Collapse) {
    SetPanelExpanded(false);
    return false;
  }
  setLayout_->selectItem(page);
  SetPanelExpanded(true);
  return true;
}

void InstallUIMainWnd::OnLink(qvui::Notification& msg) {
  if (!msg.sender) return;
  if (msg.sender == licenseLink_) PanelLink(0);
  else if (msg.sender == installSetting_) PanelLink(1);
}

void InstallUIMainWnd::OnItemSelect(qvui::Notification& msg) {
  if (!languageCombo_ || msg.sender != languageCombo_) return;
  if (!selectingLanguage_) languagePicked_ = true;
  languageIndex_ = languageCombo_->selectedIndex();
  ApplyLanguage();
}

void InstallUIMainWnd::OnSelectChanged(qvui::Notification& msg) {
  if (carousel_) carousel_->OnSelectChanged(msg.sender);
}

LRESULT InstallUIMainWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  (void)lParam;
  handled = false;
  switch (msg) {
    case WM_TIMER:
      if (carousel_ && carousel_->OnTimer(wParam)) handled = true;
      else if (wParam == kProgressTimer) ApplyDownloadProgress();
      break;
    case UM_SHOW_LINKS:
      if (installSetting_) installSetting_->setVisible(true);
      if (licenseLink_) licenseLink_->setVisible(true);
      break;
    case UM_INSTALL_ENDED:
      InstallEnded();
      break;
    case UM_QUIT:
      QuitNow();
      break;
    case UM_DELETE_DOWNLOAD:
      DeleteDownload();
      break;
    default:
      break;
  }
  return 0;
}

LRESULT InstallUIMainWnd::OnSysCommand(UINT, WPARAM wParam, LPARAM, bool& handled) {
  handled = false;
  if (wParam != SC_CLOSE) return 0;
  QuitNow();
  handled = true;
  return 0;
}

LRESULT InstallUIMainWnd::ResponseDefaultKeyEvent(WPARAM key) {
  // Escape never closes the window; Return goes on to the focused control.
  return key == VK_ESCAPE ? TRUE : FALSE;
}

void InstallUIMainWnd::QuitNow() {
  CUserLog::instance().send("CrashRate", "Close", "", true);
  PostQuitMessage(0);
}

void InstallUIMainWnd::CloseRequest() {
  if (closeMode_ == 1) {
    CUserLog::instance().send("CrashRate", "Close", "", true);
    queue("DownloaderInfo", "CloseInstallCompleteWindow");
    PostQuitMessage(0);
    return;
  }
  queue("DownloaderInfo", "CloseDownloadWindow");
  ShowMessageBox(static_cast<MessageKind>(closeMode_));
}

void InstallUIMainWnd::SetPanelExpanded(bool expanded) {
  RECT wr;
  if (!GetWindowRect(GetHWND(), &wr)) return;
  const int height = host().scaled(expanded ? kExpandedHeight : kCollapsedHeight);
  if (MoveWindow(GetHWND(), wr.left, wr.top, wr.right - wr.left, height, TRUE)) panelExpanded_ = expanded;
}

void InstallUIMainWnd::ShowCollapsedCentred() {
  RECT wr;
  GetWindowRect(GetHWND(), &wr);
  if (MoveWindow(GetHWND(), wr.left, wr.top, host().scaled(kWidth), host().scaled(kCollapsedHeight), TRUE))
    panelExpanded_ = false;
  CenterWindow();
}

// ---------------------------------------------------------------------------------------
// Localisation

void InstallUIMainWnd::ChooseStartLanguage(bool select) {
  const uilang::StartLanguage start = uilang::UserStartLanguage();
  queue("DownloaderInfo00", "Country", start.country);
  if (!select) {
    // The user's language stays; its texts are there, only the product's size is new.
    if (spaceNeed_) spaceNeed_->setText(qvui::formatTemplate(spaceNeedTemplate_, EmbeddedLabel("ProductSize")));
    return;
  }
  languageIndex_ = start.index;
  SelectLanguageItem(languageIndex_);
  ApplyLanguage();
}

void InstallUIMainWnd::SelectLanguageItem(int index) {
  if (!languageCombo_) return;
  std::vector<bool> visible;
  for (int i = 0; i < languageCombo_->itemCount(); ++i) {
    qvui::ListLabelElement* item = languageCombo_->item(i);
    visible.push_back(item && item->isVisible());
  }
  languageIndex_ = uilang::ComboItemFor(index, visible);
  // A change raises "itemselect" at once, which applies the language; not the user's pick.
  selectingLanguage_ = true;
  languageCombo_->selectItem(languageIndex_, false);
  selectingLanguage_ = false;
}

void InstallUIMainWnd::ApplyLanguage() {
  const uilang::Language* language = uilang::LanguageAt(languageIndex_);
  if (!language) return;
  if (qvui::Control* licence = FindControl(language->licenceControl)) {
    if (licenseText_) licenseText_->setText(licence->text());
    queue("DownloaderInfo00", "LanguageSetting", language->settingLabel);
    if (licenseTextLayout_) licenseTextLayout_->setFixedHeight(language->licenceHeight);
  }

  std::shared_ptr<qvui::SkinArchive> skin = Skin();
  qvui::LanguageTexts texts;
  if (!skin || !texts.load(*skin, language->file)) {
    LOG(INFO) << " language file " << language->file << " cannot be read; texts stay as they are";
    return;
  }
  for (const auto& [name, text] : texts.page(L"install_page")) {
    if (name == L"install_label") progressTemplate_ = text;
    else if (name == L"space_need") spaceNeedTemplate_ = text;
    else if (name == L"space_free") spaceFreeTemplate_ = text;
    if (qvui::Control* c = FindControl(name)) c->setText(text);
  }
  if (licenseLink_) licenseLink_->setVisible(false);
  if (installSetting_) installSetting_->setVisible(false);
  if (spaceFree_) spaceFree_->setText(qvui::formatTemplate(spaceFreeTemplate_, static_cast<double>(freeSpace_)));
  if (spaceNeed_) spaceNeed_->setText(qvui::formatTemplate(spaceNeedTemplate_, EmbeddedLabel("ProductSize")));
  PostMessageW(GetHWND(), UM_SHOW_LINKS, 0, 0);
}

void InstallUIMainWnd::SaveProductLanguage() { session_.SaveProductLanguage(inputs_.languageIndex); }

// ---------------------------------------------------------------------------------------
// Paths

std::wstring InstallUIMainWnd::GetInstallDir() const {
  return session_.ProductFolderFor(pathEdit_ ? pathEdit_->text() : std::wstring());
}

std::wstring InstallUIMainWnd::GetProductExePath() const {
  if (!config_ || config_->loadState != CConfigure::kLoaded) return L"";
  return installpaths::ProductExePath(GetInstallDir(), UsesDrSubfolder(config_->Downloader_id), config_->Process_name);
}

int InstallUIMainWnd::BrowseInstallDir() {
  BROWSEINFOW info{};
  info.hwndOwner = GetForegroundWindow();
  info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX | BIF_RETURNONLYFSDIRS;
  struct PidlDeleter {
    void operator()(ITEMIDLIST* p) const { CoTaskMemFree(p); }
  };
  std::unique_ptr<ITEMIDLIST, PidlDeleter> chosen(SHBrowseForFolderW(&info));
  if (!chosen) return -1;
  wchar_t path[MAX_PATH] = {};
  if (!SHGetPathFromIDListW(chosen.get(), path)) return -1;
  UpdateSpaceLabels(path);
  const std::wstring folder = installpaths::FolderFromDialog(path);
  queue("DownloaderInfo00", "DownloadPath");
  if (pathEdit_) pathEdit_->setText(folder);
  return 0;
}

bool InstallUIMainWnd::UpdateSpaceLabels(const std::wstring& folder) {
  ULARGE_INTEGER totalFree{};
  const bool ok = GetDiskFreeSpaceExW(folder.c_str(), nullptr, nullptr, &totalFree) != 0;
  if (ok) {
    freeSpace_ = installpaths::FreeGigabytes(totalFree.QuadPart);
    if (spaceFree_) spaceFree_->setText(qvui::formatTemplate(spaceFreeTemplate_, static_cast<double>(freeSpace_)));
  }
  if (spaceNeed_) spaceNeed_->setText(qvui::formatTemplate(spaceNeedTemplate_, EmbeddedLabel("ProductSize")));
  return ok;
}

bool InstallUIMainWnd::GetDownloadFolder(std::wstring& folder) { return session_.WorkFolder(folder); }

void InstallUIMainWnd::DeleteDownload() {
  std::wstring folder;
  if (!config_ || !GetDownloadFolder(folder)) return;
  const std::wstring installer = folder + GetInstallerFileName(*config_);
  DeleteFileW(installer.c_str());
  DeleteFileW((installer + L".xml").c_str());
}

// ---------------------------------------------------------------------------------------
// The run

int InstallUIMainWnd::StartInstall() {
  if (!ready_ || session_.started()) return -1;
  std::wstring finalFolder;
  if (!session_.PrepareInstall(*this, pathEdit_ ? pathEdit_->text() : std::wstring(), finalFolder)) return -1;
  finalInstallDir_ = finalFolder;
  if (pathEdit_) pathEdit_->setText(finalInstallDir_);
  if (mainTabs_) mainTabs_->selectItem(1);
  if (pageLayout_) pageLayout_->selectItem(1);
  if (closebtn_) closebtn_->setEnabled(true);

  ShowCollapsedCentred();
  if (installLabel_) installLabel_->setText(qvui::formatTemplate(progressTemplate_, 0.0));

  const uilang::Language* language = uilang::LanguageAt(languageIndex_);
  inputs_ = InstallRunInputs{finalInstallDir_, languageIndex_, progressTemplate_,
                             language ? EmbeddedLabel(language->productPageLabel) : std::wstring()};
  if (!session_.Start(*this, inputs_)) return -1;
  SetTimer(GetHWND(), kProgressTimer, kProgressPaintMs, nullptr);

  if (background_) background_->setBkImage(L"skin/backgroud_complete.png");
  StartCarousel();
  return 0;
}

void InstallUIMainWnd::ShowDownloadProgress(int64_t downloadedBytes, int64_t totalBytes) {
  std::lock_guard<std::mutex> lock(progressLock_);
  progressDone_ = downloadedBytes;
  progressTotal_ = totalBytes;
  progressDirty_ = true;
}

void InstallUIMainWnd::ApplyDownloadProgress() {
  std::int64_t done, total;
  {
    std::lock_guard<std::mutex> lock(progressLock_);
    if (!progressDirty_) return;
    progressDirty_ = false;
    done = progressDone_;
    total = progressTotal_;
  }
  const installpaths::Progress p = installpaths::DownloadProgress(done, total, downloaderType_);
  if (installLabel_) installLabel_->setText(qvui::formatTemplate(progressTemplate_, p.percent));
  if (progress_) progress_->setValue(p.bar);
}

// Every other request of the worker first hands over a download value not yet painted, so
// that the screen follows the order of the requests.
void InstallUIMainWnd::FlushProgress() {
  bool dirty;
  {
    std::lock_guard<std::mutex> lock(progressLock_);
    dirty = progressDirty_;
  }
  if (dirty) PostToUi([this] { ApplyDownloadProgress(); });
}

void InstallUIMainWnd::ShowInstallProgress(double percent) {
  FlushProgress();
  PostToUi([this, percent] {
    if (installLabel_) installLabel_->setText(qvui::formatTemplate(progressTemplate_, percent));
    if (progress_) progress_->setValue(static_cast<int>(percent));
  });
}

void InstallUIMainWnd::ShowMessageBox(MessageKind kind) {
  if (onThreadOf(GetHWND())) return RunMessageBox(kind);
  FlushProgress();
  CallOnUi([this, kind] { RunMessageBox(kind); });
}

void InstallUIMainWnd::ShowInstallFailed() {
  FlushProgress();
  PostToUi([this] {
    if (qvui::Control* c = FindControl(L"finish_label")) c->setText(L"Install failed, please install again!");
    if (qvui::Control* c = FindControl(L"start_app")) c->setEnabled(false);
  });
}

void InstallUIMainWnd::StopCarousel() {
  if (onThreadOf(GetHWND())) {
    if (carousel_) carousel_->Stop();
    return;
  }
  FlushProgress();
  PostToUi([this] {
    if (carousel_) carousel_->Stop();
  });
}

void InstallUIMainWnd::EndInstall() {
  FlushProgress();
  const bool posted = PostToUi([this] {
    if (closebtn_) closebtn_->setEnabled(true);
    if (carousel_) carousel_->Stop();
    if (mainTabs_) mainTabs_->selectItem(0);
    closeMode_ = 1;
  });
  // After the changes above: both are messages of the same queue.
  if (posted) PostMessageW(GetHWND(), UM_INSTALL_ENDED, 0, 0);
}

void InstallUIMainWnd::InstallEnded() {
  KillTimer(GetHWND(), kProgressTimer);
  ApplyDownloadProgress();
  ::ShowWindow(GetHWND(), SW_SHOWNORMAL);
  ShowCollapsedCentred();
}

void InstallUIMainWnd::StartApp() {
  const std::wstring commandLine = L"\"" + GetProductExePath() + L"\"";
  ShowWindow(false);
  RunLaunchSplash(commandLine);
}

// ---------------------------------------------------------------------------------------
// Other windows: the message box, the carousel and the launch splash.

void InstallUIMainWnd::RunMessageBox(MessageKind kind) {
  const uilang::Language* language = uilang::LanguageAt(languageIndex_);
  const std::string file = language ? language->file : uilang::LanguageAt(0)->file;
  LOG(INFO) << " message box kind " << static_cast<int>(kind);
  MessageBoxWnd box(GetHWND(), kind, languageIndex_, file);
  box.SetSkin(Skin());
  if (box.RunModal() != MessageBoxWnd::kEndRun) return;
  // Stopped before the box's call returns, so a worker waiting for the box sees the stop at
  // once; the process then ends as a normal close does, after the worker has ended.
  session_.RequestStop();
  QuitNow();
}

void InstallUIMainWnd::StartCarousel() {
  if (!carousel_) {
    CarouselOptions options;
    options.imageCount = carouselImages_;
    options.captionFont = uilang::CaptionFont(languageIndex_);
    options.softwareId = config_ ? config_->Software_id : 0;
    carousel_ = std::make_unique<ImageCarousel>(*this, true, std::move(options));
    if (!carousel_->Build()) LOG(INFO) << " carousel images could not be drawn";
  }
  carousel_->Start();
}

void InstallUIMainWnd::RunLaunchSplash(const std::wstring& commandLine) {
  CAlientWnd splash(commandLine, config_ ? config_->Software_name : std::wstring());
  splash.SetSkin(Skin());
  const UINT code = splash.RunModal();
  LOG(INFO) << " launch splash ended with " << code;
  // After a launch the splash has sent the close event.
  if (code == CAlientWnd::kLaunched) PostQuitMessage(0);
  else QuitNow();
}
