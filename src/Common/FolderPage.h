// The rest of the settings panel: the install folder ("install_file_path_edit" and its
// browse button), the disk-space texts and the improvement-plan choice.
#pragma once

#include <map>
#include <string>

namespace qvui {
class CheckBox;
class Control;
class Edit;
class WindowBase;
}  // namespace qvui

class FolderPage {
 public:
  void Attach(qvui::WindowBase& window);

  std::wstring folder() const;
  void SetFolder(const std::wstring& folder);
  // The path field when the window appeared: what the user types or browses before the
  // product record comes is kept.
  const std::wstring& folderAtStart() const { return folderAtStart_; }
  // The record's default folder, set in the field when `setInField`.
  void SetDefaultFolder(const std::wstring& folder, bool setInField);
  // The field holds something other than the default folder.
  bool changedFromDefault() const;
  bool improvementChosen() const;

  // The folder dialog; the chosen folder goes into the field ("DownloadPath" event). -1 when
  // nothing was chosen.
  int Browse(const std::wstring& productSize);
  // The free space of `folder` and the product's size; false when the free space is unknown.
  bool UpdateSpaceLabels(const std::wstring& folder, const std::wstring& productSize);

  // The space texts of a newly applied language, filled in.
  void TakeTexts(const std::map<std::wstring, std::wstring>& texts, const std::wstring& productSize);
  void ShowSpaceNeeded(const std::wstring& productSize);

 private:
  qvui::Edit* path_ = nullptr;
  qvui::Control* spaceNeed_ = nullptr;
  qvui::Control* spaceFree_ = nullptr;
  qvui::CheckBox* improvement_ = nullptr;
  std::wstring spaceNeedTemplate_;
  std::wstring spaceFreeTemplate_;
  std::wstring folderAtStart_;
  std::wstring defaultFolder_;
  float freeSpace_ = 0;
};
