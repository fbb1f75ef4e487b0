// The install folder's rules and the main window's path and progress rules, none needing a
// window: the install folder from the path edit, the product's executable, the folder chosen
// in the dialog, the download's share of the progress bar and the free-space figure.
#pragma once

#include <cstdint>
#include <string>

namespace installpaths {

constexpr wchar_t kMakerFolder[] = L"Quorvelant";

// Program Files folder, a backslash, the maker folder.
std::wstring DefaultInstallFolder(const std::wstring& programFiles);

// The path edit's text with "/" made "\"; the product folder appended (after a backslash)
// unless its name already occurs in the text. No trimming.
std::wstring InstallDirFromText(std::wstring text, const std::wstring& productFolder);

// The install folder without leading and trailing blanks, "\", "DR\" for those builds, the
// process name. Empty when the process name is not a plain file name (it comes from the
// configuration service and must not point elsewhere).
std::wstring ProductExePath(const std::wstring& installDir, bool usesDrSubfolder, const std::wstring& processName);

// A folder chosen in the dialog: the maker folder appended unless its name occurs in it.
std::wstring FolderFromDialog(std::wstring chosen);

// The download's part of the progress: 10..90 for downloader type 3, else 0..90.
struct Progress {
  double percent = 0;  // what the label shows (the template rounds it)
  int bar = 0;         // the bar: percent truncated
};
Progress DownloadProgress(std::int64_t downloadedBytes, std::int64_t totalBytes, int downloaderType);

// Free bytes as single-precision gigabytes (1024^3).
float FreeGigabytes(std::uint64_t freeBytes);

}  // namespace installpaths
