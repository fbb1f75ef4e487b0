#include "product/WorkFiles.h"

namespace workfiles {

std::wstring SafeFileComponent(const std::wstring& name) {
  std::wstring out = name;
  for (wchar_t& c : out) {
    const bool invalid = c < 0x20 || c == L'<' || c == L'>' || c == L':' || c == L'"' || c == L'/' ||
                         c == L'\\' || c == L'|' || c == L'?' || c == L'*';
    if (invalid) c = L'_';
  }
  if (out == L"." || out == L"..") out = L"_";
  return out;
}

std::wstring BaseName(const std::wstring& downloadUrl, const std::wstring& softwareName) {
  const std::size_t slash = downloadUrl.rfind(L'/');
  if (slash == std::wstring::npos) return SafeFileComponent(softwareName);
  const std::size_t dot = downloadUrl.find(L'.', slash + 1);
  if (dot == std::wstring::npos) return SafeFileComponent(softwareName);
  return SafeFileComponent(downloadUrl.substr(slash + 1, dot - slash - 1));
}

std::wstring InstallerFileName(const std::wstring& downloadUrl, const std::wstring& softwareVersion) {
  const std::size_t sep = downloadUrl.find_last_of(L"/\\");
  std::wstring last = sep == std::wstring::npos ? downloadUrl : downloadUrl.substr(sep + 1);
  const std::size_t dot = last.rfind(L'.');
  if (dot != std::wstring::npos) last.erase(dot);
  return SafeFileComponent(last + softwareVersion + L".exe");
}

std::wstring WorkFolder(const std::wstring& tempFolder, const std::wstring& baseName) {
  std::wstring folder = tempFolder;
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  if (baseName.empty()) return folder;  // files then lie in the temporary folder itself
  return folder + L'\\' + baseName;
}

std::wstring LogFilePath(const std::wstring& workFolder, const std::wstring& installerFileName) {
  return workFolder + L"\\" + installerFileName + L".log";
}

}  // namespace workfiles
