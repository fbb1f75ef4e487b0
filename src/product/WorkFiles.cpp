/*
 * Builds the names of a run's work files from product-record text. Each component taken from
 * outside text passes through SafeFileComponent, so that it stays a single name. IsPlainName
 * reuses that function to decide whether a name can be used unchanged.
 */
#include "product/WorkFiles.h"

namespace workfiles {

std::wstring SafeFileComponent(const std::wstring& name) {
  std::wstring out = name;
  for (wchar_t& c : out) {
    const bool invalid = c < 0x20 || c == L'<' || c == L'>' || c == L':' || c == L'"' || c == L'/' ||
                         c == L'\\' || c == L'|' || c == L'?' || c == L'*';
    if (invalid) c = L'_';
  }
  while (!out.empty() && (out.back() == L'.' || out.back() == L' ')) out.pop_back();
  if (out.empty()) return L"_";
  // Device names stay devices with any extension on older systems.
  std::wstring stem = out.substr(0, out.find(L'.'));
  while (!stem.empty() && stem.back() == L' ') stem.pop_back();
  for (wchar_t& c : stem) c = static_cast<wchar_t>(c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c);
  static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  bool device = false;
  for (const wchar_t* d : kDevices) device = device || stem == d;
  if (stem.size() == 4 && (stem.rfind(L"COM", 0) == 0 || stem.rfind(L"LPT", 0) == 0) && stem[3] >= L'0' &&
      stem[3] <= L'9')
    device = true;
  if (device) out.insert(out.begin(), L'_');
  return out;
}

bool IsPlainName(const std::wstring& name) {
  if (name.empty() || name.find(L"..") != std::wstring::npos) return false;
  for (const wchar_t c : name) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  }
  // Any change SafeFileComponent would make, such as cutting a trailing dot or replacing a colon,
  // means the name is not plain.
  return SafeFileComponent(name) == name;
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
  // Only the last extension goes: "setup.v2.exe" with version "1.0" gives "setup.v21.0.exe".
  if (dot != std::wstring::npos) last.erase(dot);
  return SafeFileComponent(last + softwareVersion + L".exe");
}

// Trailing separators are trimmed, so "C:\ProgramData\" and "C:\ProgramData" give the same folder.
std::wstring WorkFolder(const std::wstring& programData, const std::wstring& baseName) {
  std::wstring folder = programData;
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return folder + L'\\' + kMakerFolder + L'\\' + SafeFileComponent(baseName);
}

std::wstring LogFilePath(const std::wstring& workFolder, const std::wstring& installerFileName) {
  return workFolder + L"\\" + installerFileName + L".log";
}

}  // namespace workfiles
