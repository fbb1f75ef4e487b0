/*
 * Runs the installer's main window: it attaches the pages to the skinned layout, routes clicks,
 * selections, links, timers and worker messages to them, and resizes the window for the collapsed
 * or expanded panel. Start-up is split in two. InitWindow shows the window with Install disabled
 * and starts a detached thread that loads the product record; ContinueInit, posted back to the UI
 * thread, adopts the record and enables Install. The thread reaches the window only through a
 * shared mailbox, whose pointer the destructor clears under its lock. A run goes StartInstall,
 * then the worker's requests, then ShowEnded, and Finish stops, destroys, joins and deletes.
 */
#include "Common/InstallUIMainWnd.h"

#include <mutex>
#include <thread>
#include <utility>

#include "Common/CAlientWnd.h"
#include "Common/FirstPageChoices.h"
#include "Common/InstallFlowChoice.h"
#include "Common/MessageBoxWnd.h"
#include "Common/QueuedEvent.h"
#include "Common/UserMessages.h"
#include "core/Utf8.h"
#include "easylogging++.h"
#include "install/InstallPaths.h"
#include "install/Localisation.h"
#include "product/CConfigure.h"
#include "product/ProductRules.h"
#include "resources/ResourceIds.h"
#include "win/Container.h"
#include "win/Module.h"

namespace {

// These are unscaled client sizes that host().scaled turns into pixels. The width is used only for
// the running and ended page; the window's height switches between the two heights as the panel
// changes.
constexpr int kWidth = 650;
constexpr int kCollapsedHeight = 360;
constexpr int kExpandedHeight = 560;

}  // namespace

// Where the loader thread hands the product record over; the window leaves it when it goes,
// so a load that ends later finds nobody to tell.
struct InstallUIMainWnd::LoadMailbox {
  // Guards window. The loader thread holds it from reading window until its post is queued, and
  // the destructor takes it to clear window, so the two never overlap.
  std::mutex lock;
  InstallUIMainWnd* window = nullptr;
};

// worker_ gets *this as its WorkerRequestsWindow. The mailbox points at the window only once the
// body runs, after every member exists.
InstallUIMainWnd::InstallUIMainWnd(InstallFlow flow)
    : session_(std::move(flow)), mailbox_(std::make_shared<LoadMailbox>()), worker_(*this) {
  mailbox_->window = this;
}

// Once the pointer is cleared under the lock, a loader thread that finishes later finds nullptr
// and drops its record instead of posting to a deleted window.
InstallUIMainWnd::~InstallUIMainWnd() {
  std::lock_guard<std::mutex> lock(mailbox_->lock);
  mailbox_->window = nullptr;
}

bool InstallUIMainWnd::CreateMainWindow() {
  // The 600 by 400 rectangle at 0,0 is only the first one. CenterWindow comes after creation, so
  // it uses the size the window has by then.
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
  // The object is gone after this line and the pointer must not be used again. OnFinalMessage
  // leaves the deletion to this point.
  delete this;
}

// This is virtual so a subclass can supply its own progress. InitWindow calls it once, after the
// window exists, so GetHWND() is valid here.
std::unique_ptr<TaskbarProgress> InstallUIMainWnd::MakeTaskbarProgress() { return MakeSystemTaskbarProgress(GetHWND()); }

void InstallUIMainWnd::OnFinalMessage(HWND) {
  // Finish() deletes the object: the worker may still use it until then.
}

// ---------------------------------------------------------------------------------------
// Initialisation

void InstallUIMainWnd::InitWindow() {
  // Each page looks up its own controls in the loaded layout. The window's own lookups below give
  // nullptr when a name is missing, and every later use of those pointers checks for that.
  running_.Attach(*this);
  custom_.Attach(*this);
  language_.Attach(*this);
  folder_.Attach(*this);
  finished_.Attach(*this);

  minbtn_ = FindControl(L"minbtn");
  closebtn_ = FindControl(L"closebtn");
  mainTabs_ = Find<qvui::TabLayout>(L"main_tablayout");
  pageLayout_ = Find<qvui::TabLayout>(L"page_layout");
  setLayout_ = Find<qvui::TabLayout>(L"set_layout");
  background_ = FindControl(L"backgroudlayout");
  taskbar_ = MakeTaskbarProgress();

  // "selectchanged" goes straight to the running page's carousel dots. Header clicks are swallowed
  // by an empty handler.
  On(qvui::notify::kClick, [this](qvui::Notification& n) { OnClick(n); });
  On(qvui::notify::kItemSelect, [this](qvui::Notification& n) { OnItemSelect(n); });
  On(qvui::notify::kSelectChanged, [this](qvui::Notification& n) { running_.OnSelectChanged(n.sender); });
  On(qvui::notify::kHeaderClick, [](qvui::Notification&) {});

  // The window shows at once; the record may take minutes when the service does not
  // answer. Install waits for it.
  custom_.EnableInstall(false);
  SetWindowIcon();
  // The window starts collapsed. SetPanelExpanded changes panelExpanded_ only when MoveWindow
  // succeeds, so the flag follows the real height.
  SetPanelExpanded(false);

  // The thread holds its own copy of the shared mailbox, so the mailbox outlives the window when
  // the load ends after the window has gone. The module handle is read here, on the UI thread.
  std::shared_ptr<LoadMailbox> mailbox = mailbox_;
  const HMODULE module = qvui::instance();
  // The thread is detached: nothing joins it, and Finish does not wait for it. LoadRecord runs
  // without the lock; the lock is taken only to read the window and queue the post.
  std::thread([mailbox, module] {
    // The record is held in a shared_ptr, so the posted lambda copies a pointer rather than the
    // record. ContinueInit then moves the record out.
    auto loaded = std::make_shared<LoadedRecord>(InstallSession::LoadRecord(module));
    HoldRecordForTest();
    std::lock_guard<std::mutex> lock(mailbox->lock);
    if (InstallUIMainWnd* window = mailbox->window) {
      // PostToUi is called while the lock is held, so the destructor cannot run between the null
      // check and the post.
      window->PostToUi([window, loaded] { window->ContinueInit(std::move(*loaded)); });
    }
  }).detach();
}

// Runs once, on the UI thread, after the loader's post. config_ takes its copy of the record
// pointer before the record is moved into the session, and labels are read from the session
// afterwards.
void InstallUIMainWnd::ContinueInit(LoadedRecord loaded) {
  config_ = loaded.record;
  session_.Adopt(std::move(loaded));
  labels_ = session_.labels();

  // Only what the user has not touched meanwhile takes the record's values; the panel stays
  // as the user left it.
  const firstpage::RecordArrival arrival =
      firstpage::OnRecordArrival({folder_.folderAtStart(), folder_.folder(), language_.picked()});
  folder_.SetDefaultFolder(InstallSession::DefaultInstallFolder(), arrival.setDefaultFolder);
  // The worker gets the record's downloader type before Install is enabled, so no run starts
  // without it.
  worker_.SetDownloaderType(config_->Downloader_type);

  // ChooseStart queues the "Country" event in every case. It returns true only when arrival allows
  // the start language to be selected, and only then are all the texts applied again.
  if (language_.ChooseStart(arrival.chooseStartLanguage)) {
    ApplyLanguage();
  } else {
    // The user's language stays; its texts are there, only the product's size is new.
    folder_.ShowSpaceNeeded(EmbeddedLabel("ProductSize"));
  }
  // ready_ is set before Install is enabled. StartInstall refuses to run while ready_ is false,
  // and the consent click is told the same flag.
  ready_ = true;
  custom_.EnableInstall(true);
}

void InstallUIMainWnd::SetWindowIcon() {
  // The icon size is rounded up to a multiple of 16: a 32-pixel metric stays 32, and a 40-pixel
  // one becomes 48.
  int size = GetSystemMetrics(SM_CXICON);
  size = (size + 15) / 16 * 16;
  auto load = [size] {
    return static_cast<HICON>(
        LoadImageW(qvui::instance(), MAKEINTRESOURCEW(KROVLIN_RES_ICON), IMAGE_ICON, size, size, 0));
  };
  // There are two separate loads because each handle is destroyed by its own deleter. Both use the
  // same size, the small slot included.
  bigIcon_.reset(load());
  smallIcon_.reset(load());
  // A failed load leaves its pointer null, and that slot of the window icon stays unset.
  if (bigIcon_) SendMessageW(GetHWND(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_.get()));
  if (smallIcon_) SendMessageW(GetHWND(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_.get()));
}

// Empty until ContinueInit has set labels_, so texts asked for before the record arrives come back
// blank.
std::wstring InstallUIMainWnd::EmbeddedLabel(const char* name) const {
  return labels_ ? qvui::widen(labels_->text(name)) : std::wstring();
}

// ---------------------------------------------------------------------------------------
// Notifications, messages, keys

void InstallUIMainWnd::Notify(qvui::Notification& msg) {
  // Links are handled here, before the base class sees the notification. The type comparison
  // ignores case.
  if (_wcsicmp(msg.type.c_str(), qvui::notify::kLink) == 0) OnLink(msg);
  WindowBase::Notify(msg);
}

// The title buttons are matched by pointer first, then the other controls by name. The first match
// returns, so a sender that fits two tests takes the earlier branch; unknown senders do nothing.
void InstallUIMainWnd::OnClick(qvui::Notification& msg) {
  qvui::Control* sender = msg.sender;
  if (!sender) return;
  const std::wstring& name = sender->name();
  if (sender == closebtn_) return CloseRequest();
  if (sender == minbtn_) {
    QueueEvent("DownloaderInfo", "ClickHide");
    return Minimise();
  }
  if (name == L"install_minbtn") return Minimise();
  if (name == L"install_closebtn") return CloseRequest();
  // Going back from the running page to home stops the carousel first, so its timer no longer
  // steps the hidden images.
  if (name == L"step_last") {
    running_.StopCarousel();
    if (mainTabs_) mainTabs_->selectItem(0);
    return;
  }
  if (name == L"install_btn") return InstallClick();
  if (name == L"finish_btn") return QuitNow();
  if (name == L"browser_btn") {
    QueueEvent("DownloaderInfo", "ClickBrowse");
    BrowseInstallDir();
    return;
  }
  if (name == L"cancel_btn") return CloseRequest();
  // The consent control is recognised by pointer and is passed ready_, which tells it whether the
  // record has arrived.
  if (custom_.IsConsent(sender)) return custom_.OnConsentClick(ready_);
  if (name == L"start_app") {
    QueueEvent("DownloaderInfo00", "Start001");
    QueueEvent("Download", "7.ProgramLaunch");
    return StartApp();
  }
  if (name == L"install_setting") return SettingToggle();
}

// The analytics events are queued before StartInstall, so they are queued even when StartInstall
// refuses: not ready, already started, or preparation failed.
void InstallUIMainWnd::InstallClick() {
  QueueEvent("DownloaderInfo00", "ClickInstall001");
  QueueEvent("Download", "2.DownStart");
  QueueEvent("Other", "ImprovementPlan", folder_.improvementChosen() ? "Enable" : "Disabled");
  QueueEvent("Other", "SetLanguage", uilang::LanguageWord(language_.index()));
  if (folder_.changedFromDefault()) QueueEvent("Other", "SetPath");
  StartInstall();
}

void InstallUIMainWnd::SettingToggle() {
  // Page 1 of the panel is the settings page. The event is queued only when this click opened it,
  // not when it collapsed the panel.
  if (PanelLink(1)) QueueEvent("DownloaderInfo00", "DownloadSetting");
}

// firstpage::OnPanelLink decides from the panel's real height and its shown page. On Collapse the
// panel shrinks and false comes back. Otherwise the page is selected before the window grows, so
// the expanded panel opens on it.
bool InstallUIMainWnd::PanelLink(int page) {
  // Without the panel layout nothing happens and false comes back.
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
  // PanelOfLink gives a negative page for links that do not belong to the panel; those are ignored
  // here.
  const int page = custom_.PanelOfLink(msg.sender);
  if (page >= 0) PanelLink(page);
}

void InstallUIMainWnd::OnItemSelect(qvui::Notification& msg) {
  if (language_.OnItemSelect(msg.sender)) ApplyLanguage();
}

LRESULT InstallUIMainWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  (void)lParam;
  handled = false;
  // Only the carousel's own timer is marked handled. Every other timer, and every other message
  // except UM_SHOW_LINKS, is offered to the worker's request handler, and handled stays false, so
  // the base class still processes it.
  if (msg == WM_TIMER && running_.OnTimer(wParam)) {
    handled = true;
  } else if (msg == UM_SHOW_LINKS) {
    custom_.ShowLinks();
  } else {
    worker_.OnMessage(msg, wParam);
  }
  return 0;
}

LRESULT InstallUIMainWnd::OnSysCommand(UINT, WPARAM wParam, LPARAM, bool& handled) {
  handled = false;
  // Only SC_CLOSE is taken over, and it quits without the close question. Minimise and every other
  // command go on to the default handling.
  if (wParam != SC_CLOSE) return 0;
  QuitNow();
  handled = true;
  return 0;
}

LRESULT InstallUIMainWnd::ResponseDefaultKeyEvent(WPARAM key) {
  // Escape never closes the window; Return goes on to the focused control.
  return key == VK_ESCAPE ? TRUE : FALSE;
}

// Sending WM_SYSCOMMAND minimises the window as the system menu would; OnSysCommand lets this
// command through.
void InstallUIMainWnd::Minimise() { SendMessageW(GetHWND(), WM_SYSCOMMAND, SC_MINIMIZE, 0); }

// Sends the close event, then ends the message loop. Finish, which runs after the loop, stops the
// worker and deletes the window.
void InstallUIMainWnd::QuitNow() {
  CUserLog::instance().send("CrashRate", "Close", "", true);
  PostQuitMessage(0);
}

// closeMode_ 1, set by ShowEnded, closes at once. Any other value is cast to a MessageKind and
// asks through a message box; the starting value 2 is passed the same way.
void InstallUIMainWnd::CloseRequest() {
  if (closeMode_ == 1) {
    CUserLog::instance().send("CrashRate", "Close", "", true);
    QueueEvent("DownloaderInfo", "CloseInstallCompleteWindow");
    PostQuitMessage(0);
    return;
  }
  QueueEvent("DownloaderInfo", "CloseDownloadWindow");
  RunMessageBox(static_cast<MessageKind>(closeMode_));
}

void InstallUIMainWnd::SetPanelExpanded(bool expanded) {
  RECT wr;
  // When the window rectangle cannot be read, nothing moves and panelExpanded_ keeps its value.
  if (!GetWindowRect(GetHWND(), &wr)) return;
  // Only the height changes; left, top and width stay. The height is scaled for the display before
  // use.
  const int height = host().scaled(expanded ? kExpandedHeight : kCollapsedHeight);
  if (MoveWindow(GetHWND(), wr.left, wr.top, wr.right - wr.left, height, TRUE)) panelExpanded_ = expanded;
}

// The window first takes the scaled 650-by-collapsed size at its current corner and is centred
// afterwards, so the centring uses the new size.
void InstallUIMainWnd::ShowCollapsedCentred() {
  RECT wr;
  GetWindowRect(GetHWND(), &wr);
  if (MoveWindow(GetHWND(), wr.left, wr.top, host().scaled(kWidth), host().scaled(kCollapsedHeight), TRUE))
    panelExpanded_ = false;
  CenterWindow();
}

void InstallUIMainWnd::ShowEnded() {
  if (closebtn_) closebtn_->setEnabled(true);
  running_.StopCarousel();
  if (mainTabs_) mainTabs_->selectItem(0);
  closeMode_ = 1;
}

// ---------------------------------------------------------------------------------------
// Localisation

void InstallUIMainWnd::ApplyLanguage() {
  // nullopt means the language file could not be read. No page changes then, and the links stay as
  // they are.
  const std::optional<LanguagePage::Texts> texts = language_.Apply(*this);
  if (!texts) return;
  running_.TakeTexts(*texts);
  // The links are hidden while the texts change and come back through UM_SHOW_LINKS, which
  // HandleMessage routes to ShowLinks.
  custom_.HideLinks();
  folder_.TakeTexts(*texts, EmbeddedLabel("ProductSize"));
  // Shown again once the window has laid the new texts out.
  PostMessageW(GetHWND(), UM_SHOW_LINKS, 0, 0);
}

// ---------------------------------------------------------------------------------------
// Paths

std::wstring InstallUIMainWnd::GetInstallDir() const { return session_.ProductFolderFor(folder_.folder()); }

// Empty until the record is fully loaded. Otherwise the path is built from the install folder, a
// subfolder chosen by the record's downloader id, and the record's process name.
std::wstring InstallUIMainWnd::GetProductExePath() const {
  if (!config_ || config_->loadState != CConfigure::kLoaded) return L"";
  return installpaths::ProductExePath(GetInstallDir(), UsesDrSubfolder(config_->Downloader_id), config_->Process_name);
}

// Every folder call passes the product size label, which is empty before the record arrives.
int InstallUIMainWnd::BrowseInstallDir() { return folder_.Browse(EmbeddedLabel("ProductSize")); }

bool InstallUIMainWnd::UpdateSpaceLabels(const std::wstring& folder) {
  return folder_.UpdateSpaceLabels(folder, EmbeddedLabel("ProductSize"));
}

// ---------------------------------------------------------------------------------------
// The run

int InstallUIMainWnd::StartInstall() {
  // Returns -1 before the record is there, on a second call, when preparation fails or when the
  // session does not start; it returns 0 once the run is going.
  if (!ready_ || session_.started()) return -1;
  std::wstring finalFolder;
  // PrepareInstall writes the folder the run will use into finalFolder, and that folder is shown
  // and used from here on.
  if (!session_.PrepareInstall(worker_, folder_.folder(), finalFolder)) return -1;
  folder_.SetFolder(finalFolder);
  // Tab 1 of the main tabs is the running page, and tab 1 of the page layout is home's finished
  // half, ready for when the run ends and home shows again.
  if (mainTabs_) mainTabs_->selectItem(1);
  if (pageLayout_) pageLayout_->selectItem(1);
  if (closebtn_) closebtn_->setEnabled(true);

  ShowCollapsedCentred();
  running_.ShowPercent(0.0);

  const uilang::Language* language = uilang::LanguageAt(language_.index());
  // SaveProductLanguage later reads languageIndex from these inputs. The product page label is
  // empty when the index has no language.
  inputs_ = InstallRunInputs{finalFolder, language_.index(), running_.progressTemplate(),
                             language ? EmbeddedLabel(language->productPageLabel) : std::wstring()};
  if (!session_.Start(worker_, inputs_)) return -1;
  // RunStarted is called only after Start has succeeded.
  worker_.RunStarted();

  if (background_) background_->setBkImage(L"skin/backgroud_complete.png");
  // Without a record the software id is 0; the carousel uses the id only for its caption colour.
  running_.StartCarousel(language_.index(), config_ ? config_->Software_id : 0);
  return 0;
}

void InstallUIMainWnd::StartApp() {
  // The path is quoted so that a folder with spaces stays one argument. The window hides while the
  // splash runs modally.
  const std::wstring commandLine = L"\"" + GetProductExePath() + L"\"";
  ShowWindow(false);
  RunLaunchSplash(commandLine);
}

// ---------------------------------------------------------------------------------------
// Other windows: the message box and the launch splash.

UINT InstallUIMainWnd::RunMessageBox(MessageKind kind, bool withRetry) {
  const uilang::Language* language = uilang::LanguageAt(language_.index());
  // When the index has no language, the first language's file is used instead, so a language at
  // index 0 must exist.
  const std::string file = language ? language->file : uilang::LanguageAt(0)->file;
  LOG(INFO) << " message box kind " << static_cast<int>(kind) << (withRetry ? " with retry" : "");
  MessageBoxWnd box(GetHWND(), kind, language_.index(), file, withRetry);
  // The box reads its layout and language file from the main window's skin.
  box.SetSkin(Skin());
  const UINT code = box.RunModal();
  if (code != MessageBoxWnd::kEndRun) return code;
  // Stopped before the box's call returns, so a worker waiting for the box sees the stop at
  // once; the process then ends as a normal close does, after the worker has ended.
  session_.RequestStop();
  QuitNow();
  return code;
}

// Runs modally on the UI thread. Every result then ends the message loop: kLaunched posts the quit
// directly, and any other code goes through QuitNow, which sends the close event first.
void InstallUIMainWnd::RunLaunchSplash(const std::wstring& commandLine) {
  CAlientWnd splash(commandLine, config_ ? config_->Software_name : std::wstring());
  splash.SetSkin(Skin());
  splash.SetRightToLeft(IsRightToLeft());
  const UINT code = splash.RunModal();
  LOG(INFO) << " launch splash ended with " << code;
  // After a launch the splash has sent the close event.
  if (code == CAlientWnd::kLaunched) PostQuitMessage(0);
  else QuitNow();
}
