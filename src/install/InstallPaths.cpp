/*
 * Pure helpers that turn text and numbers into install paths and display figures, touching no
 * window, registry or file. The install folder, the product's executable and the dialog's folder
 * are built from strings, and download bytes and free bytes become progress and gigabytes.
 */
#include "install/InstallPaths.h"

#include <cmath>

#include "platform/Text.h"

namespace installpaths {

std::wstring DefaultInstallFolder(const std::wstring& programFiles) { return programFiles + L"\\" + kMakerFolder; }

std::wstring InstallDirFromText(std::wstring text, const std::wstring& productFolder) {
  for (wchar_t& c : text)
    if (c == L'/') c = L'\\';
  // A plain, case-sensitive substring test, so "C:\Apps\QuorvelantX" already counts as naming
  // "Quorvelant" and nothing is appended.
  if (text.find(productFolder) != std::wstring::npos) return text;
  return text + L"\\" + productFolder;
}

std::wstring ProductExePath(const std::wstring& installDir, bool usesDrSubfolder, const std::wstring& processName) {
  // Only a bare file name passes, so the result always stays inside the install folder.
  if (processName.empty() || processName == L"." || processName == L".." ||
      processName.find_first_of(L"\\/:") != std::wstring::npos)
    return L"";
  const std::wstring dir(qv::platform::trim(installDir, L" "));
  return dir + L"\\" + (usesDrSubfolder ? L"DR\\" : L"") + processName;
}

std::wstring FolderFromDialog(std::wstring chosen) {
  if (chosen.find(kMakerFolder) != std::wstring::npos) return chosen;
  // An empty choice gives just "\Quorvelant".
  if (chosen.empty() || chosen.back() != L'\\') chosen += L'\\';
  return chosen + kMakerFolder;
}

Progress DownloadProgress(std::int64_t downloadedBytes, std::int64_t totalBytes, int downloaderType) {
  const float share = static_cast<float>(downloadedBytes) / static_cast<float>(totalBytes);
  // Example: 50 of 100 bytes gives 50 for type 3 (0.5*80+10) and 45 otherwise.
  float p = downloaderType == 3 ? share * 80.0f + 10.0f : share * 90.0f;
  // A total of 0 gives no finite share; more than the total never fills more than the bar.
  if (!std::isfinite(p) || p < 0.0f) return {};
  // Example: 200 of 100 bytes with type 3 gives 170, shown as 100.
  if (p > 100.0f) p = 100.0f;
  return {static_cast<double>(p), static_cast<int>(p)};
}

float FreeGigabytes(std::uint64_t freeBytes) {
  float gb = static_cast<float>(static_cast<double>(freeBytes));
  return gb / 1024 / 1024 / 1024;
}

}  // namespace installpaths
