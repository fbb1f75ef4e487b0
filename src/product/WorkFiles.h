// Names of a run's work files, derived from the product record: the work folder under the
// temporary folder, the installer file in it and the log beside it. Every other file of a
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

// The temporary folder (with or without its trailing backslash), a backslash, the base name.
std::wstring WorkFolder(const std::wstring& tempFolder, const std::wstring& baseName);

// Work folder, a backslash, installer file name, ".log".
std::wstring LogFilePath(const std::wstring& workFolder, const std::wstring& installerFileName);

// Characters a Windows file name cannot hold (and path separators) become "_"; "." and ".."
// become "_" so that a name never points at a folder above.
std::wstring SafeFileComponent(const std::wstring& name);

}  // namespace workfiles
