/*
 * Keeps the settings panel's folder field, space labels and improvement box. They are found by
 * name in Attach, which must run first, and each method skips a control that was not found. The
 * field's text is compared with two remembered values: its text at Attach and the record's
 * default. TakeTexts stores the language's space templates, which later label updates fill in.
 */
#include "Common/FolderPage.h"

#include <shlobj.h>

#include <memory>

#include "Common/QueuedEvent.h"
#include "core/Template.h"
#include "install/InstallPaths.h"
#include "win/Buttons.h"
#include "win/Edit.h"
#include "win/WindowBase.h"

void FolderPage::Attach(qvui::WindowBase& window) {
  path_ = window.Find<qvui::Edit>(L"install_file_path_edit");
  spaceNeed_ = window.FindControl(L"space_need");
  spaceFree_ = window.FindControl(L"space_free");
  improvement_ = window.Find<qvui::CheckBox>(L"agree_improvement_checkbox");
  // Read once the field is found, so this is the text the layout starts with.
  folderAtStart_ = folder();
}

std::wstring FolderPage::folder() const { return path_ ? path_->text() : std::wstring(); }

void FolderPage::SetFolder(const std::wstring& folder) {
  if (path_) path_->setText(folder);
}

void FolderPage::SetDefaultFolder(const std::wstring& folder, bool setInField) {
  defaultFolder_ = folder;
  if (setInField) SetFolder(folder);
}

// False when there is no field at all.
bool FolderPage::changedFromDefault() const { return path_ && path_->text() != defaultFolder_; }

bool FolderPage::improvementChosen() const { return improvement_ && improvement_->isChecked(); }

int FolderPage::Browse(const std::wstring& productSize) {
  BROWSEINFOW info{};
  info.hwndOwner = GetForegroundWindow();
  info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX | BIF_RETURNONLYFSDIRS;
  struct PidlDeleter {
    void operator()(ITEMIDLIST* p) const { CoTaskMemFree(p); }
  };
  // The dialog's item list is freed with CoTaskMemFree on every return below.
  std::unique_ptr<ITEMIDLIST, PidlDeleter> chosen(SHBrowseForFolderW(&info));
  if (!chosen) return -1;
  wchar_t path[MAX_PATH] = {};
  if (!SHGetPathFromIDListW(chosen.get(), path)) return -1;
  // The labels use the path as the dialog returned it; the field gets FolderFromDialog's form of
  // it.
  UpdateSpaceLabels(path, productSize);
  const std::wstring folder = installpaths::FolderFromDialog(path);
  QueueEvent("DownloaderInfo00", "DownloadPath");
  SetFolder(folder);
  return 0;
}

bool FolderPage::UpdateSpaceLabels(const std::wstring& folder, const std::wstring& productSize) {
  ULARGE_INTEGER totalFree{};
  const bool ok = GetDiskFreeSpaceExW(folder.c_str(), nullptr, nullptr, &totalFree) != 0;
  if (ok) {
    // Kept so that TakeTexts can refill the free-space label without asking the disk again. On
    // failure, the old figure and text stay.
    freeSpace_ = installpaths::FreeGigabytes(totalFree.QuadPart);
    if (spaceFree_) spaceFree_->setText(qvui::formatTemplate(spaceFreeTemplate_, static_cast<double>(freeSpace_)));
  }
  ShowSpaceNeeded(productSize);
  return ok;
}

void FolderPage::TakeTexts(const std::map<std::wstring, std::wstring>& texts, const std::wstring& productSize) {
  // A language without this entry keeps the previous template.
  if (auto it = texts.find(L"space_need"); it != texts.end()) spaceNeedTemplate_ = it->second;
  if (auto it = texts.find(L"space_free"); it != texts.end()) spaceFreeTemplate_ = it->second;
  if (spaceFree_) spaceFree_->setText(qvui::formatTemplate(spaceFreeTemplate_, static_cast<double>(freeSpace_)));
  ShowSpaceNeeded(productSize);
}

void FolderPage::ShowSpaceNeeded(const std::wstring& productSize) {
  if (spaceNeed_) spaceNeed_->setText(qvui::formatTemplate(spaceNeedTemplate_, productSize));
}
