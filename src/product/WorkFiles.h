// Names of a run's work files, derived from the product record: the work folder in the
// maker's folder under the machine's program-data folder, the installer file in it and the
// log beside it. Every other file of a
// run (task information ".xml", download record ".db") is the installer path plus a suffix.
#pragma once

#include <string>

namespace workfiles {

// The text of the download URL strictly between its last "/" and the first "." after it;
// the product name when there is no "/" or no "." after it. Made into one safe folder name.
std::wstring BaseName(const std::wstring& downloadUrl, const std::wstring& softwareName);

// The download URL's last component (after its last "/" or "\") without its last extension,
// then the version and ".exe". Made into one safe file name.
std::wstring InstallerFileName(const std::wstring& downloadUrl, const std::wstring& softwareVersion);

// The maker's folder, in the machine's program-data folder; only administrators write there.
constexpr wchar_t kMakerFolder[] = L"Quorvelant";

// The program-data folder (with or without its trailing backslash), the maker folder, the
// base name, separated by backslashes.
std::wstring WorkFolder(const std::wstring& programData, const std::wstring& baseName);

// Work folder, a backslash, installer file name, ".log".
std::wstring LogFilePath(const std::wstring& workFolder, const std::wstring& installerFileName);

// One file or folder name from outside text: characters a Windows file name cannot hold
// (path separators among them) become "_"; trailing dots and blanks (which Windows drops)
// are cut; a name that is then empty, "." or ".." becomes "_" and a device name (CON,
// NUL, COM1, ...) gets a leading "_", so that a name never points at a folder above, a
// device or another file.
std::wstring SafeFileComponent(const std::wstring& name);

// Whether outside text may be used as it is as one registry key name or one folder name (the
// product's name becomes both): not empty, SafeFileComponent leaves it unchanged, and it holds
// no ".." and no control character (C0, DEL or C1), so that it names that one key or folder
// and nothing above or beside it.
bool IsPlainName(const std::wstring& name);

}  // namespace workfiles
